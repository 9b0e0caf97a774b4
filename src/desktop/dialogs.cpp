// SPDX-License-Identifier: MIT
#include "desktop/dialogs.h"

#include <string>
#include <vector>

#include "base/desktop/desktop_backends.h"
#include "base/text/text_primitives.h"
#include "desktop/dialogs_request.h"

namespace vondrel::desktop {

namespace {

// Collects an answer of the module; the output is written only once the dialog is closed.
struct Answer {
  // The bytes the module sends pile up here in the order they arrive, so an answer may come in
  // several pieces.
  std::string text;
  // The sink stores the address of this object, so an Answer must stay where it was constructed: a
  // copy's sink would still append to the original.
  ByteSink sink{this, [](void* self, const char* bytes, std::size_t size) {
                  // The module calls this through a plain function pointer, so an exception must
                  // not leave it; a failed allocation becomes false instead.
                  try {
                    static_cast<Answer*>(self)->text.append(bytes, size);
                    return true;
                  } catch (...) {
                    return false;
                  }
                }};
};

// The dialog module's table, or null without a desktop or without the module.
const DesktopBackend* gtk_dialogs() {
  const DesktopBackend* gtk = load_backend(kGtkBackend, nullptr);
  // A table that lacks even one of the five dialogs counts as no module, so the callers below test
  // one pointer and then call any of them.
  return gtk && gtk->notice && gtk->input && gtk->file && gtk->color && gtk->font ? gtk : nullptr;
}

bool confirmed(int32_t outcome) { return outcome == kBackendDone; }

void file_dialog(DialogFileKind kind, std::string_view title, std::string_view default_file,
                 std::string_view pattern, Output& out) {
  const DesktopBackend* gtk = gtk_dialogs();
  if (!gtk) return;
  // A string_view need not end in a NUL, and the request carries C strings, so the texts are
  // copied first.
  std::string title_text(title);
  StartingPoint start = split_default_file(default_file);
  std::vector<NamedFilter> filters = parse_filter_pattern(pattern);
  std::vector<std::vector<const char*>> globs;
  std::vector<DialogFileFilter> request_filters;
  for (const NamedFilter& f : filters) {
    // This reference holds only until the next emplace_back, which may move the inner lists.
    auto& list = globs.emplace_back();
    for (const std::string& g : f.globs) list.push_back(g.c_str());
  }
  // The request borrows from filters and globs without copying, so neither may change until the
  // dialog has returned.
  for (std::size_t i = 0; i < filters.size(); ++i)
    request_filters.push_back({filters[i].name.c_str(), globs[i].data(), globs[i].size()});
  DialogFileRequest request{kind,
                            title_text.c_str(),
                            start.folder.c_str(),
                            start.name.c_str(),
                            request_filters.data(),
                            request_filters.size()};
  Answer answer;
  // Text that arrived before a cancel or a failure is dropped with the Answer, and the output
  // stays untouched.
  if (confirmed(gtk->file(&request, &answer.sink, nullptr))) out.append(answer.text);
}

}  // namespace

void input_box(std::string_view title, std::string_view prompt, std::string_view text, int32_t mode,
               Output& out) {
  if (mode != 0 && mode != 1) return;
  const DesktopBackend* gtk = gtk_dialogs();
  if (!gtk) return;
  std::string title_text(title), prompt_text(prompt), default_text(text);
  Answer answer;
  if (confirmed(gtk->input(title_text.c_str(), prompt_text.c_str(), default_text.c_str(), mode,
                           &answer.sink, nullptr)))
    out.append(answer.text);
}

void open_dialog(std::string_view title, std::string_view default_file, std::string_view pattern,
                 Output& out) {
  file_dialog(kDialogOpenFile, title, default_file, pattern, out);
}

void save_dialog(std::string_view title, std::string_view default_file, std::string_view pattern,
                 Output& out) {
  file_dialog(kDialogSaveFile, title, default_file, pattern, out);
}

void select_path(std::string_view title, std::string_view folder, Output& out) {
  const DesktopBackend* gtk = gtk_dialogs();
  if (!gtk) return;
  std::string title_text(title), start = folder_to_start_in(folder);
  // The name is an empty string and not null, because the module reads it for folder requests too.
  DialogFileRequest request{kDialogFolder, title_text.c_str(), start.c_str(), "", nullptr, 0};
  Answer answer;
  if (confirmed(gtk->file(&request, &answer.sink, nullptr))) out.append(folder_result(answer.text));
}

int32_t color_dialog() {
  const DesktopBackend* gtk = gtk_dialogs();
  int32_t bgr = 0;
  // A picked colour lies between 0 and 0xFFFFFF, so -1 cannot be mistaken for one, and black stays
  // a valid 0.
  if (!gtk || !confirmed(gtk->color(&bgr, nullptr))) return -1;
  return bgr;
}

void font_dialog(std::string_view face, int32_t points, Output& out) {
  const DesktopBackend* gtk = gtk_dialogs();
  Answer family;
  int32_t chosen = 0;
  // There is no early return without a module here, because this dialog's cancel result is a text
  // that still has to be written below.
  if (gtk) {
    std::string face_text(face);
    if (confirmed(gtk->font(face_text.c_str(), points, &family.sink, &chosen, nullptr))) {
      // A family "Sans" with a chosen size of 12 gives "Sans 12".
      out.append(family.text);
      out.push_back(' ');
      text::decimal(chosen, out);
      return;
    }
  }
  out.append(face);
  out.append(" 0");
}

}  // namespace vondrel::desktop
