/*
 * Copies bytes through memmove, so the two ranges may overlap.
 */
#include "textkit/short_text.h"

void CopyBytes(char* to, const char* from, size_t count) { std::memmove(to, from, count); }
