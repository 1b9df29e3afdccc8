"""A client connection of a test's own to its X server: the pointer read back, keys typed
through XTest, and the top-level windows listed."""
import ctypes
import os
import subprocess

ESCAPE, RETURN = 0xFF1B, 0xFF0D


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
