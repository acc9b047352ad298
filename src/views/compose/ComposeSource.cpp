/*
 * Keeps two process-wide pointers, both null until set; the setters replace them without deleting
 * the old object, so ownership stays outside.
 */
#include "views/compose/ComposeSource.h"

namespace Composing {

namespace {
ComposeSource *installedSource = nullptr;
DraftChecker *installedChecker = nullptr;
} // namespace

void setSource(ComposeSource *source) { installedSource = source; }
ComposeSource *source() { return installedSource; }
void setChecker(DraftChecker *checker) { installedChecker = checker; }
DraftChecker *checker() { return installedChecker; }

} // namespace Composing
