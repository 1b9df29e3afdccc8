"""A client connection of a test's own to its X server: the pointer read back, keys typed
through XTest, the top-level windows listed, and a window saved as a PNG picture."""
import ctypes
import os
import re
import struct
import subprocess
import zlib

ESCAPE, RETURN = 0xFF1B, 0xFF0D
ALL_PLANES, Z_PIXMAP = 0xFFFFFFFFFFFFFFFF, 2


class XImage(ctypes.Structure):
    """The leading fields of Xlib's XImage."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def png(width, height, rgb):
    """A PNG file of 8-bit RGB rows."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    stride = width * 3
    rows = b"".join(b"\0" + rgb[y * stride:(y + 1) * stride] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


class Display:
    def __init__(self, name):
        self.name = name
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
        self.x11.XDisplayWidth.argtypes = self.x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.display = self.x11.XOpenDisplay(name.encode())
        assert self.display, "cannot open " + name

    def close(self):
        self.x11.XCloseDisplay(self.display)

    def pointer(self):
        root, child = ctypes.c_ulong(), ctypes.c_ulong()
        x, y, wx, wy = (ctypes.c_int() for _ in range(4))
        mask = ctypes.c_uint()
        self.x11.XQueryPointer(self.display, self.x11.XDefaultRootWindow(self.display), ctypes.byref(root),
                               ctypes.byref(child), ctypes.byref(x), ctypes.byref(y), ctypes.byref(wx),
                               ctypes.byref(wy), ctypes.byref(mask))
        return x.value, y.value

    def type_key(self, keysym):
        code = self.x11.XKeysymToKeycode(self.display, keysym)
        self.xtst.XTestFakeKeyEvent(self.display, code, True, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, False, 0)
        self.x11.XFlush(self.display)

    def type_text(self, text):
        """Lower-case ASCII letters and digits: their keysyms are their code points."""
        for char in text:
            assert char.isascii() and (char.islower() or char.isdigit()), char
            self.type_key(ord(char))

    def has_window(self, title):
        listed = subprocess.run(["xwininfo", "-root", "-children"], env={**os.environ, "DISPLAY": self.name},
                                capture_output=True, text=True, check=True).stdout
        return '"%s"' % title in listed

    def save_window(self, title, path):
        """Saves what the screen shows of the top-level window `title` as a PNG file."""
        info = subprocess.run(["xwininfo", "-name", title], env={**os.environ, "DISPLAY": self.name},
                              capture_output=True, text=True, check=True).stdout
        field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
        x, y = max(field("Absolute upper-left X"), 0), max(field("Absolute upper-left Y"), 0)
        screen = self.x11.XDefaultScreen(self.display)
        width = min(field("Width"), self.x11.XDisplayWidth(self.display, screen) - x)
        height = min(field("Height"), self.x11.XDisplayHeight(self.display, screen) - y)
        image = self.x11.XGetImage(self.display, self.x11.XDefaultRootWindow(self.display), x, y,
                                   width, height, ALL_PLANES, Z_PIXMAP)
        assert image, "no image of " + title
        try:
            shown = image.contents
            assert shown.bits_per_pixel == 32 and shown.byte_order == 0, "not a 32-bit LSB-first screen"
            width, height = shown.width, shown.height
            pixels = ctypes.string_at(shown.data, shown.bytes_per_line * height)
        finally:
            self.x11.XDestroyImage(image)
        rgb = bytearray(width * height * 3)
        line = shown.bytes_per_line
        rows = b"".join(pixels[row * line:row * line + width * 4] for row in range(height))
        rgb[0::3], rgb[1::3], rgb[2::3] = rows[2::4], rows[1::4], rows[0::4]  # BGRX to RGB
        with open(path, "wb") as f:
            f.write(png(width, height, bytes(rgb)))
