"""Prints the folder, relative to an install prefix, where this Python
finds extension modules installed under that prefix.

Debian's Python reads /usr/lib/python3/dist-packages (its deb_system scheme)
and /usr/local/lib/python3.X/dist-packages (its default, posix_local);
other Pythons read the platlib folder of their default scheme.
"""
import os
import sys
import sysconfig

prefix = os.path.normpath(sys.argv[1])
schemes = sysconfig.get_scheme_names()
if prefix == "/usr" and "deb_system" in schemes:
    path = sysconfig.get_path("platlib", "deb_system", vars={"base": "/usr", "platbase": "/usr"})
    root = "/usr"
elif "posix_local" in schemes and sysconfig.get_default_scheme() == "posix_local":
    path = sysconfig.get_path("platlib", "posix_local")
    root = "/usr/local"
else:
    root = "/@prefix@"
    path = sysconfig.get_path("platlib", vars={"base": root, "platbase": root})
print(os.path.relpath(path, root))
