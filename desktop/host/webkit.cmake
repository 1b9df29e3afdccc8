# WebKitGTK 4.1 and GTK 3 for the host. The preview's page scripts call
# String.prototype.toWellFormed, which JavaScriptCore has from WebKitGTK 2.40 on: an older
# engine is refused here, not at run time with every page read failing.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1>=2.40 gtk+-3.0)
