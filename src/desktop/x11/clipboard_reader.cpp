// SPDX-License-Identifier: MIT
// Reading the CLIPBOARD selection as text: UTF8_STRING first, STRING (ISO 8859-1) when the owner
// refuses that, and the INCR protocol for owners that hand large texts over in pieces (its rules
// and limits in selection_transfer.h).
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

#include "desktop/x11/selection_transfer.h"
#include "desktop/x11/x11_connection.h"
#include "desktop/x11/x11_module.h"

namespace vondrel::desktop::x11 {

namespace {

// Only `refused` makes the caller try another target; `failed` covers timeouts, a lost connection
// and oversized text, where asking the same owner again would only prolong the wait.
enum class Outcome { done, refused, failed };

struct Atoms {
  Atom clipboard, utf8_string, incr, property;
};

// A window property read whole and deleted, which tells an INCR owner to send the next piece.
class Property {
 public:
  Property(Display* display, Window window, Atom name) {
    unsigned long after = 0;
    // The length is counted in 32-bit units, so 0x1FFFFFFF asks for just under 2 GiB and takes the
    // value in one read. The server deletes a property only when a read leaves nothing behind, so
    // a partial read would never ask for the next piece.
    if (XGetWindowProperty(display, window, name, 0, 0x1FFFFFFF, True, AnyPropertyType, &type_,
                           &format_, &items_, &after, &data_) != Success) {
      data_ = nullptr;
      type_ = None;
    }
  }
  ~Property() {
    if (data_) XFree(data_);
  }
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;

  Atom type() const { return type_; }
  int format() const { return format_; }
  // The view points into Xlib's buffer and is valid only while this object lives. `items_` equals
  // the byte count only for format 8; SelectionTransfer takes no text from other formats.
  std::string_view bytes() const {
    return data_ ? std::string_view(reinterpret_cast<const char*>(data_), items_)
                 : std::string_view();
  }

 private:
  Atom type_ = None;
  int format_ = 0;
  unsigned long items_ = 0;
  unsigned char* data_ = nullptr;
};

class Reader {
 public:
  Reader(Connection& x, Window window, const Atoms& atoms, const ByteSink* sink)
      : x_(x), window_(window), atoms_(atoms), sink_(sink) {}

  // The text of the selection as `target`; why it failed in `why`.
  Outcome fetch(Atom target, std::string& why) {
    Display* d = x_.display();
    XConvertSelection(d, atoms_.clipboard, target, atoms_.property, window_, CurrentTime);
    XEvent event;
    bool answered = x_.wait_for(event, Clock::now() + kAnswerWait, [&](const XEvent& e) {
      return e.type == SelectionNotify && e.xselection.requestor == window_ &&
             e.xselection.selection == atoms_.clipboard;
    });
    if (!answered) return failed("the clipboard's owner did not answer in time", why);
    if (event.xselection.property == None) return Outcome::refused;
    SelectionTransfer transfer(Clock::now());
    SelectionTransfer::Step step;
    {
      Property first(d, window_, atoms_.property);
      step = transfer.first(value_of(first));
    }
    // Each piece arrives as a new value of the property; reading it deletes it, which asks for
    // the next one.
    while (step == SelectionTransfer::Step::more) {
      bool arrived = x_.wait_for(
          event, transfer.next_deadline(Clock::now(), kAnswerWait), [&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == window_ &&
                   e.xproperty.atom == atoms_.property && e.xproperty.state == PropertyNewValue;
          });
      if (!arrived) return failed("the clipboard's owner did not send its text in time", why);
      Property piece(d, window_, atoms_.property);
      step = transfer.piece(value_of(piece), Clock::now());
    }
    if (step == SelectionTransfer::Step::refused) return Outcome::refused;
    if (step == SelectionTransfer::Step::failed) {
      return failed(transfer.too_large() ? "the clipboard's text is larger than 256 MiB"
                                         : "the clipboard's owner took longer than 60 s",
                    why);
    }
    const std::string& text = transfer.text();
    if (!text.empty()) sink_->append(sink_->context, text.data(), text.size());
    return Outcome::done;
  }

 private:
  static constexpr std::chrono::milliseconds kAnswerWait{kAnswerTimeoutMs};

  Outcome failed(const char* reason, std::string& why) const {
    why = x_.broken() ? "the X server closed the connection" : reason;
    return Outcome::failed;
  }

  PropertyValue value_of(const Property& p) const {
    return {p.type() != None, p.type() == atoms_.incr, p.type() == XA_STRING, p.format(),
            p.bytes()};
  }

  Connection& x_;
  Window window_;
  const Atoms& atoms_;
  const ByteSink* sink_;
};

}  // namespace

int32_t read_clipboard(const ByteSink* sink, std::string& why) {
  Connection x;
  if (!x.ok()) return kBackendUnavailable;
  Display* d = x.display();
  char* names[] = {const_cast<char*>("CLIPBOARD"), const_cast<char*>("UTF8_STRING"),
                   const_cast<char*>("INCR"), const_cast<char*>("VONDREL_CLIPBOARD_TEXT")};
  Atom found[4];
  if (!XInternAtoms(d, names, 4, False, found)) {
    why = "the X server did not answer";
    return kBackendFailed;
  }
  Atoms atoms{found[0], found[1], found[2], found[3]};
  Window window = XCreateSimpleWindow(d, x.root(), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, window, PropertyChangeMask);
  Reader reader(x, window, atoms, sink);
  Outcome outcome = reader.fetch(atoms.utf8_string, why);
  if (outcome == Outcome::refused) outcome = reader.fetch(XA_STRING, why);
  XDestroyWindow(d, window);
  // An owner that refuses both types holds no text: the clipboard reads as empty.
  return outcome == Outcome::failed ? kBackendFailed : kBackendDone;
}

}  // namespace vondrel::desktop::x11
