# Packages made with cpack: a Debian package and a Windows zip.
