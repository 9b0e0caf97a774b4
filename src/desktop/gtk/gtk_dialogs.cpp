// SPDX-License-Identifier: MIT
// The dialogs of the module and its one exported symbol.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/desktop/desktop_backend.h"
#include "base/text/text_encoding.h"
#include "desktop/gtk/gtk_host.h"

namespace vondrel::desktop {

namespace {

// A null or empty text is not sent at all, so the receiver's text stays empty while the outcome
// can still be done.
void write(const ByteSink* sink, const char* text) {
  if (text && *text) sink->append(sink->context, text, std::char_traits<char>::length(text));
}

// Calls that must not let a C++ exception reach the core's C interface. Done when the user
// confirmed, declined when they cancelled.
template <class F>
std::int32_t guarded(Reason* why, F&& body) noexcept {
  // The five dialog functions below all run their bodies through here, so each body only has to
  // return an outcome.
  return run_entry(why, [&](std::string& reason) {
    std::int32_t outcome = body();
    // The bodies return this outcome in one case only, when their GtkCall is not ready, so one
    // reason fits all of them.
    if (outcome == kBackendUnavailable)
      reason = "GTK cannot show a dialog (no display it can open, or another thread runs it)";
    return outcome;
  });
}

std::int32_t show_notice(const char* title, const char* text, Reason* why) {
  return guarded(why, [&] {
    // This comes before any other GTK call, and nothing below may run unless it is ready. Being
    // declared before the modal guard, it is also destroyed after it.
    GtkCall call;
    if (!call.ready()) return int32_t{kBackendUnavailable};
    GtkWindow* owner = dialog_owner();
    ModalWindows modal(owner, false);
    std::string body = text::utf8_from_8bit(text);
    // The text goes in as an argument of "%s", so a percent sign in it is shown and not read as a
    // format.
    GtkWidget* dialog = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                               GTK_BUTTONS_OK, "%s", body.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), text::utf8_from_8bit(title).c_str());
    prepare_dialog(dialog, owner, -1, -1);
    run_dialog(dialog);  // every way of closing the box counts as OK
    finish_dialog(dialog, modal);
    return int32_t{kBackendDone};
  });
}

// The caret goes after the default text with nothing selected, once the entry can take it.
void on_input_mapped(GtkWidget*, gpointer entry) {
  // The ordinary focus call can select the whole entry, and the first key typed would then replace
  // the default text.
  gtk_entry_grab_focus_without_selecting(GTK_ENTRY(entry));
  // A position of -1 means behind the last character.
  gtk_editable_set_position(GTK_EDITABLE(entry), -1);
}

// Builds the box by hand from a label above an entry. The answer is sent only on OK; every other
// response, such as Escape or closing the window, gives declined and sends nothing.
std::int32_t show_input(const char* title, const char* prompt, const char* text,
                        std::int32_t masked, const ByteSink* answer, Reason* why) {
  return guarded(why, [&] {
    GtkCall call;
    if (!call.ready()) return int32_t{kBackendUnavailable};
    GtkWindow* owner = dialog_owner();
    ModalWindows modal(owner, true);
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), text::utf8_from_8bit(title).c_str());
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(content), 10);
    gtk_box_set_spacing(GTK_BOX(content), 6);
    GtkWidget* label = gtk_label_new(text::utf8_from_8bit(prompt).c_str());
    // Labels are centred by default; 0 puts the prompt at the left edge, in line with the entry.
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), text::utf8_from_8bit(text).c_str());
    // Masking changes only what is drawn: the entry still returns the real characters when it is
    // read below.
    gtk_entry_set_visibility(GTK_ENTRY(entry), masked ? FALSE : TRUE);
    // Enter in the entry triggers the dialog's default button. That takes all three steps: this
    // setting, an OK button that can be the default, and OK named as the default response.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_pack_start(GTK_BOX(content), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), entry, FALSE, FALSE, 0);
    GtkWidget* ok = gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
    gtk_widget_set_can_default(ok, TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gtk_widget_show_all(content);
    // Connected before the dialog runs, so that the handler is in place when the window first
    // appears.
    g_signal_connect(dialog, "map", G_CALLBACK(on_input_mapped), entry);
    prepare_dialog(dialog, owner, 300, -1);
    bool confirmed = run_dialog(dialog) == GTK_RESPONSE_OK;
    // The returned text belongs to the entry, so it is passed on before the dialog is finished.
    if (confirmed) write(answer, gtk_entry_get_text(GTK_ENTRY(entry)));
    finish_dialog(dialog, modal);
    return confirmed ? int32_t{kBackendDone} : int32_t{kBackendDeclined};
  });
}

// The file name to start an open dialog with goes into the location entry, as if typed.
void on_open_mapped(GtkWidget* dialog, gpointer name) {
  // The dialog does not offer its inner chooser widget directly, so it is looked for among the
  // children of the content area. The signal goes to that widget, which opens its location entry
  // with the name in it.
  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  GList* children = gtk_container_get_children(GTK_CONTAINER(content));
  for (GList* item = children; item; item = item->next)
    if (GTK_IS_FILE_CHOOSER_WIDGET(item->data))
      g_signal_emit_by_name(item->data, "location-popup", static_cast<const char*>(name));
  // Frees the list only; the children still belong to the container.
  g_list_free(children);
}

// One function serves the open, save and folder pickers: the kind selects the action and the label
// of the accept button, and everything after that is shared. The path is sent only when the user
// accepts and the chooser can give a file name.
std::int32_t show_file(const DialogFileRequest* request, const ByteSink* answer, Reason* why) {
  return guarded(why, [&] {
    GtkCall call;
    if (!call.ready()) return int32_t{kBackendUnavailable};
    GtkWindow* owner = dialog_owner();
    ModalWindows modal(owner, false);
    // A kind that is neither save nor folder is treated as open, here and for the button label
    // below.
    GtkFileChooserAction action = request->kind == kDialogSaveFile ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : request->kind == kDialogFolder
                                      ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                      : GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* accept = request->kind == kDialogSaveFile ? "_Save"
                         : request->kind == kDialogFolder ? "_Select"
                                                          : "_Open";
    // The buttons are a variable list of label and response pairs, which the null pointer must
    // end. The underscores mark the keyboard shortcuts.
    GtkWidget* dialog = gtk_file_chooser_dialog_new(text::utf8_from_8bit(request->title).c_str(),
                                                    owner, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                    accept, GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // The answer is a file system path, so places without one, such as remote locations, are kept
    // out of the choice.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    for (std::size_t i = 0; i < request->filter_count; ++i) {
      const DialogFileFilter& named = request->filters[i];
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, text::utf8_from_8bit(named.name).c_str());
      for (std::size_t g = 0; g < named.glob_count; ++g)
        gtk_file_filter_add_pattern(filter, text::utf8_from_8bit(named.globs[g]).c_str());
      gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
      // The first filter is made the active one; without this, the dialog could open with none
      // applied.
      if (i == 0) gtk_file_chooser_set_filter(chooser, filter);
    }
    // Folders are file system paths: their bytes are used as they are.
    if (*request->folder) gtk_file_chooser_set_current_folder(chooser, request->folder);
    // The name takes a different way for each action: a save dialog has a name field for it, an
    // open dialog gets it through the map handler, and a folder dialog ignores it.
    std::string name = text::utf8_from_8bit(request->name);
    if (!name.empty()) {
      // The handler runs later, so it gets its own copy of the name, which the closure's destroy
      // function frees when the signal is disconnected.
      if (action == GTK_FILE_CHOOSER_ACTION_SAVE)
        gtk_file_chooser_set_current_name(chooser, name.c_str());
      else if (action == GTK_FILE_CHOOSER_ACTION_OPEN)
        g_signal_connect_data(
            dialog, "map", G_CALLBACK(on_open_mapped), g_strdup(name.c_str()),
            [](gpointer data, GClosure*) { g_free(data); }, GConnectFlags(0));
    }
    prepare_dialog(dialog, owner, 800, 600);
    bool confirmed = run_dialog(dialog) == GTK_RESPONSE_ACCEPT;
    // The path is a fresh allocation in the file system's own bytes and is passed on without
    // conversion, so the caller can open exactly the file that was picked.
    gchar* path = confirmed ? gtk_file_chooser_get_filename(chooser) : nullptr;
    // Accepting without a usable path counts as declined, so a done outcome comes with a path that
    // is not empty.
    confirmed = path && *path;
    if (confirmed) write(answer, path);
    // g_free accepts null, so the cancelled case needs no branch.
    g_free(path);
    finish_dialog(dialog, modal);
    return confirmed ? int32_t{kBackendDone} : int32_t{kBackendDeclined};
  });
}

// Enter picks the selected colour: the Select button holds the focus at first.
void on_color_mapped(GtkWidget* dialog, gpointer) {
  // The lookup gives null when no widget carries this response, and the focus then stays where it
  // is.
  if (GtkWidget* select = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK))
    gtk_widget_grab_focus(select);
}

// Writes the colour only on OK, so on any other outcome the caller's value is left as it was.
std::int32_t show_color(std::int32_t* bgr, Reason* why) {
  return guarded(why, [&] {
    GtkCall call;
    if (!call.ready()) return int32_t{kBackendUnavailable};
    GtkWindow* owner = dialog_owner();
    ModalWindows modal(owner, false);
    GtkWidget* dialog = gtk_color_chooser_dialog_new("Color", owner);
    GtkColorChooser* chooser = GTK_COLOR_CHOOSER(dialog);
    // The result has no room for an alpha channel, so the user is not offered one.
    gtk_color_chooser_set_use_alpha(chooser, FALSE);
    GdkRGBA black{0, 0, 0, 1};
    gtk_color_chooser_set_rgba(chooser, &black);
    g_signal_connect(dialog, "map", G_CALLBACK(on_color_mapped), nullptr);
    prepare_dialog(dialog, owner, -1, -1);
    bool confirmed = run_dialog(dialog) == GTK_RESPONSE_OK;
    if (confirmed) {
      GdkRGBA picked;
      gtk_color_chooser_get_rgba(chooser, &picked);
      // Turns a channel from 0.0 to 1.0 into 0 to 255, rounded to the nearest: 0.5 gives 127.5 and
      // so 128. The clamp keeps a value outside the range from spilling into the neighbouring
      // byte. Red 1, green 0.5 and blue 0 make 0x0080FF.
      auto channel = [](double v) {
        return static_cast<std::int32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
      };
      *bgr = channel(picked.red) | channel(picked.green) << 8 | channel(picked.blue) << 16;
    }
    finish_dialog(dialog, modal);
    return confirmed ? int32_t{kBackendDone} : int32_t{kBackendDeclined};
  });
}

// The family goes through the sink and the size through the pointer, and both are set only when a
// font was picked. Empty family and a size of zero or less leave the chooser's own starting font.
std::int32_t show_font(const char* family, std::int32_t points, const ByteSink* family_answer,
                       std::int32_t* points_answer, Reason* why) {
  return guarded(why, [&] {
    GtkCall call;
    if (!call.ready()) return int32_t{kBackendUnavailable};
    GtkWindow* owner = dialog_owner();
    ModalWindows modal(owner, false);
    // The chooser's list model names these types; they must exist before it is built.
    g_type_ensure(PANGO_TYPE_FONT_FAMILY);
    g_type_ensure(PANGO_TYPE_FONT_FACE);
    GtkWidget* dialog = gtk_font_chooser_dialog_new("Font", owner);
    GtkFontChooser* chooser = GTK_FONT_CHOOSER(dialog);
    std::string start_family = text::utf8_from_8bit(family);
    if (!start_family.empty() || points > 0) {
      PangoFontDescription* start = pango_font_description_new();
      if (!start_family.empty()) pango_font_description_set_family(start, start_family.c_str());
      // Pango counts sizes in 1/1024 of a point, so the limit keeps the product within an int:
      // 10000 points make 10240000. A size beyond it is left unset while the family still applies.
      if (points > 0 && points <= 10000)
        pango_font_description_set_size(start, points * PANGO_SCALE);
      gtk_font_chooser_set_font_desc(chooser, start);
      pango_font_description_free(start);
    }
    prepare_dialog(dialog, owner, -1, -1);
    bool confirmed = run_dialog(dialog) == GTK_RESPONSE_OK;
    // The description is a new one owned by this function, and it can be null even after OK, which
    // then counts as declined.
    PangoFontDescription* picked = confirmed ? gtk_font_chooser_get_font_desc(chooser) : nullptr;
    confirmed = picked != nullptr;
    if (picked) {
      // The family can be null, in which case write sends nothing.
      write(family_answer, pango_font_description_get_family(picked));
      int size = pango_font_description_get_size(picked);
      // An absolute size is in device units: points at the screen's resolution.
      if (pango_font_description_get_size_is_absolute(picked)) {
        // GDK reports -1 when no resolution is set, so 96 stands in. At 96, an absolute 16 units
        // is 16384 in Pango's scale; times 72 / 96 that is 12288, which is 12 points.
        double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
        size = static_cast<int>(size * 72.0 / (dpi > 0 ? dpi : 96.0));
      }
      *points_answer = size / PANGO_SCALE;  // whole points, truncated
      pango_font_description_free(picked);
    }
    finish_dialog(dialog, modal);
    return confirmed ? int32_t{kBackendDone} : int32_t{kBackendDeclined};
  });
}

// A null slot says that this module does not do that job; the clipboard code, for one, takes a
// null function as unavailable. The five dialog slots must all be filled, because the core turns
// the table down otherwise.
constexpr DesktopBackend kBackend{.version = kBackendVersion,
                                  .list_monitors = nullptr,
                                  .capture_screen = nullptr,
                                  .clear_clipboard = nullptr,
                                  .read_clipboard = nullptr,
                                  .offer_clipboard = nullptr,
                                  .notice = show_notice,
                                  .input = show_input,
                                  .file = show_file,
                                  .color = show_color,
                                  .font = show_font};

}  // namespace

}  // namespace vondrel::desktop

// C linkage keeps the symbol's name plain so that it can be looked up by name, and the visibility
// attribute exports it even when the module is built with hidden symbols.
extern "C" __attribute__((visibility("default"))) const vondrel::desktop::DesktopBackend*
vondrel_gtk_backend(uint32_t version) {
  // A caller built for another table version gets null and never reads a table whose layout it may
  // not share. The table itself is static, so the caller must not free it.
  return version == vondrel::desktop::kBackendVersion ? &vondrel::desktop::kBackend : nullptr;
}
