// SPDX-License-Identifier: MIT
// vondrel-clipboard-owner: holds one text on the CLIPBOARD selection for the library.
//
// Started by the library as desktop/owner_handoff/owner_handoff.h describes. Once it owns the
// selection it answers requests for the text until another client takes the selection or it is
// cleared, finishing the transfers it has begun, and exits. It also exits when the X server goes
// away.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "desktop/owner_handoff/owner_handoff.h"
#include "desktop/selection_text.h"

namespace {

using Clock = std::chrono::steady_clock;
using vondrel::desktop::latin1_from_utf8;

// A requestor that stops taking pieces of a large text for this long is given up.
constexpr auto kTransferTimeout = std::chrono::seconds(10);

int ignore_error(Display*, XErrorEvent*) { return 0; }

int quit(Display*) { _exit(0); }

class Owner {
 public:
  explicit Owner(std::string text) : utf8_(std::move(text)) {
    latin1_ = latin1_from_utf8(utf8_, latin1_exact_);
  }
  ~Owner() {
    if (display_) XCloseDisplay(display_);
  }

  bool take() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return false;
    XSetErrorHandler(ignore_error);
    XSetIOErrorHandler(quit);
    const char* names[] = {"CLIPBOARD",   "TARGETS", "TIMESTAMP",
                           "UTF8_STRING", "TEXT",    "text/plain;charset=utf-8",
                           "text/plain",  "INCR",    "VONDREL_OWNER_TIME"};
    Atom* slots[] = {&clipboard_, &targets_,    &timestamp_, &utf8_string_,  &text_,
                     &mime_utf8_, &mime_plain_, &incr_,      &time_property_};
    for (std::size_t i = 0; i < std::size(names); ++i)
      *slots[i] = XInternAtom(display_, names[i], False);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);
    // The time the selection is taken at comes from the server: appending nothing to a property
    // of our window yields an event that carries the current server time.
    XChangeProperty(display_, window_, time_property_, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    do {
      XWindowEvent(display_, window_, PropertyChangeMask, &event);
    } while (event.xproperty.atom != time_property_);
    acquired_ = event.xproperty.time;
    XSetSelectionOwner(display_, clipboard_, window_, acquired_);
    // Pieces of large texts stay well below the largest request every server accepts.
    piece_size_ = static_cast<std::size_t>(XMaxRequestSize(display_)) * 4 - 1024;
    return XGetSelectionOwner(display_, clipboard_) == window_;
  }

  void serve() {
    int fd = ConnectionNumber(display_);
    while (!done()) {
      while (XPending(display_) > 0 && !done()) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event);
      }
      if (done()) break;
      drop_stalled_transfers();
      pollfd readable{fd, POLLIN, 0};
      ::poll(&readable, 1, transfers_.empty() ? -1 : 1000);
    }
  }

 private:
  // A large text going to one requestor in pieces (the INCR protocol).
  struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    const std::string* data;
    std::size_t offset;
    Clock::time_point last_step;
  };

  bool done() const { return lost_ && transfers_.empty(); }

  void handle(const XEvent& event) {
    switch (event.type) {
      case SelectionRequest:
        answer(event.xselectionrequest);
        break;
      case SelectionClear:
        if (event.xselectionclear.selection == clipboard_) lost_ = true;
        break;
      case PropertyNotify:
        if (event.xproperty.state == PropertyDelete)
          next_piece(event.xproperty.window, event.xproperty.atom);
        break;
      case DestroyNotify:
        std::erase_if(transfers_, [&](const Transfer& t) {
          return t.requestor == event.xdestroywindow.window;
        });
        break;
      default:
        break;
    }
  }

  void answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    // Requestors from before the ICCCM name no property; the target then serves as one.
    Atom property = request.property == None ? request.target : request.property;
    bool current = request.time == CurrentTime || request.time >= acquired_;
    if (!lost_ && request.selection == clipboard_ && current &&
        provide(request.requestor, property, request.target))
      reply.property = property;
    XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
  }

  bool provide(Window requestor, Atom property, Atom target) {
    if (target == targets_) {
      Atom offered[] = {targets_,   timestamp_, utf8_string_, text_,
                        mime_utf8_, XA_STRING,  mime_plain_};
      XChangeProperty(display_, requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(offered),
                      static_cast<int>(std::size(offered)));
      return true;
    }
    if (target == timestamp_) {
      long time = static_cast<long>(acquired_);
      XChangeProperty(display_, requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&time), 1);
      return true;
    }
    if (target == utf8_string_) return send(requestor, property, utf8_string_, utf8_);
    if (target == mime_utf8_ || target == mime_plain_)
      return send(requestor, property, target, utf8_);
    if (target == XA_STRING) return send(requestor, property, XA_STRING, latin1_);
    // TEXT leaves the encoding to the owner: ISO 8859-1 when the text fits it, else UTF-8.
    if (target == text_)
      return latin1_exact_ ? send(requestor, property, XA_STRING, latin1_)
                           : send(requestor, property, utf8_string_, utf8_);
    return false;
  }

  bool send(Window requestor, Atom property, Atom type, const std::string& data) {
    if (data.size() <= piece_size_) {
      XChangeProperty(display_, requestor, property, type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<int>(data.size()));
      return true;
    }
    // The requestor's deletions of the property ask for each next piece.
    XSelectInput(display_, requestor, PropertyChangeMask | StructureNotifyMask);
    long size = static_cast<long>(std::min<std::size_t>(data.size(), 0x7FFFFFFF));
    XChangeProperty(display_, requestor, property, incr_, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&size), 1);
    std::erase_if(transfers_, [&](const Transfer& t) {
      return t.requestor == requestor && t.property == property;
    });
    transfers_.push_back({requestor, property, type, &data, 0, Clock::now()});
    return true;
  }

  void next_piece(Window requestor, Atom property) {
    auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
      return t.requestor == requestor && t.property == property;
    });
    if (it == transfers_.end()) return;
    std::size_t size = std::min(piece_size_, it->data->size() - it->offset);
    XChangeProperty(display_, requestor, property, it->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(it->data->data() + it->offset),
                    static_cast<int>(size));
    it->offset += size;
    it->last_step = Clock::now();
    // The empty piece ends the transfer.
    if (size == 0) finish(it);
    XFlush(display_);
  }

  void finish(std::vector<Transfer>::iterator it) {
    Window requestor = it->requestor;
    transfers_.erase(it);
    if (std::none_of(transfers_.begin(), transfers_.end(),
                     [&](const Transfer& t) { return t.requestor == requestor; }))
      XSelectInput(display_, requestor, NoEventMask);
  }

  void drop_stalled_transfers() {
    auto now = Clock::now();
    std::erase_if(transfers_,
                  [&](const Transfer& t) { return now - t.last_step > kTransferTimeout; });
  }

  Display* display_ = nullptr;
  Window window_ = None;
  Time acquired_ = CurrentTime;
  Atom clipboard_, targets_, timestamp_, utf8_string_, text_, mime_utf8_, mime_plain_, incr_,
      time_property_;
  std::string utf8_;
  std::string latin1_;
  bool latin1_exact_ = true;
  std::size_t piece_size_ = 0;
  std::vector<Transfer> transfers_;
  bool lost_ = false;
};

}  // namespace

int main() {
  using namespace vondrel::desktop;
  if (!leave_caller()) return 1;
  std::string text;
  if (!read_handed_text(text)) return 1;
  Owner owner(std::move(text));
  if (!owner.take()) return 1;
  confirm_taken();
  owner.serve();
  return 0;
}
