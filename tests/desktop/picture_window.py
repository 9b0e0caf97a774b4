# SPDX-License-Identifier: MIT
"""Shows the desktop tests' picture full screen, through GTK 3, until it is ended.

The picture: the screen in four quarters of solid colours, with a block in the top-left quarter,
so that a capture shows both its colours and which way up it is. The test draws the same picture
as its reference (picture_window.h). Prints "shown" once the window has been drawn.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

QUARTERS = [(0xC0, 0x10, 0x20), (0x20, 0xA0, 0x40), (0x30, 0x50, 0xE0), (0xF0, 0xD0, 0x10)]
BLOCK = (0xFF, 0x00, 0xFF)
BLOCK_RECT = (10, 10, 40, 30)


def draw(widget, cr):
    width, height = widget.get_allocated_width(), widget.get_allocated_height()
    half_w, half_h = width // 2, height // 2
    rects = [(0, 0, half_w, half_h), (half_w, 0, width - half_w, half_h),
             (0, half_h, half_w, height - half_h), (half_w, half_h, width - half_w, height - half_h)]
    for (x, y, w, h), (r, g, b) in zip(rects, QUARTERS):
        cr.set_source_rgb(r / 255, g / 255, b / 255)
        cr.rectangle(x, y, w, h)
        cr.fill()
    cr.set_source_rgb(*(c / 255 for c in BLOCK))
    cr.rectangle(*BLOCK_RECT)
    cr.fill()
    if not getattr(widget, "reported", False):
        widget.reported = True
        GLib.idle_add(lambda: print("shown", flush=True) and False)
    return False


window = Gtk.Window(title="vondrel test picture")
area = Gtk.DrawingArea()
area.connect("draw", draw)
window.add(area)
window.connect("destroy", Gtk.main_quit)
window.fullscreen()
window.show_all()
Gtk.main()
sys.exit(0)
