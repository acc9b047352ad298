#pragma once

#include <QString>
#include <QStringView>

// Character references in HTML text ("&eacute;", "&#233;", "&#xE9;"), read as browsers read
// them in text content. Pure; safe on any thread.
namespace HTMLEntities {

// `text` with every named and numeric character reference replaced by what it stands for.
// Of the known names the longest one the text starts with counts, so the few that older
// pages write without ";" work without it ("&copy 2026", "&notit;" is "¬it;"). A numeric
// reference needs no ";"; zero, surrogates and values past U+10FFFF give U+FFFD, and 128
// to 159 read as windows-1252 ("&#150;" is an en dash). Any other "&" stays as written.
QString decode(QStringView text);

} // namespace HTMLEntities
