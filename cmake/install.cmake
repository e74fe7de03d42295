# The manual page goes beside the program: PREFIX/share/man/man1/korvexa.1.
install(FILES ${PROJECT_SOURCE_DIR}/man/korvexa.1 DESTINATION share/man/man1)
