# The console tests read what a terminal draws from libvterm's screen.
find_library(KORVEXA_VTERM_LIBRARY vterm REQUIRED)
target_link_libraries(korvexa_tests PRIVATE ${KORVEXA_VTERM_LIBRARY})
