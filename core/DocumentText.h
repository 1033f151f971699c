#pragma once
// Small text helpers of the document: numbers, file name parts, percentages.

#include <cstddef>
#include <string>
#include <string_view>

namespace zd {

std::u16string DecimalText(std::size_t value);

// The text after the last path separator (or a drive colon).
std::u16string FileNamePart(std::u16string_view path);
// From the last "." of the file name part to the end, dot included; empty without a dot.
std::u16string ExtensionOf(std::u16string_view path);
// The path without the extension of its file name part.
std::u16string WithoutExtension(std::u16string_view path);

// Czech sentences about a number of records, the number grouped by the user's locale:
// "Odstraněno 9 záznamů.", "Odstraněn 1 záznam.", "Odstraněny 3 záznamy."
std::u16string RemovedRecordsText(std::size_t count);
// "Obnoveno 9 záznamů.", "Obnoven 1 záznam.", "Obnoveny 3 záznamy."
std::u16string RestoredRecordsText(std::size_t count);
// "Při čtení bylo vynecháno 12 řídicích znaků.", "… byl vynechán 1 řídicí znak."
std::u16string DroppedControlsText(std::size_t count);
// "Ruční označení 5 záznamů bylo nahrazeno; Ctrl+Z je vrátí.": marks set by hand that an
// option change replaced.
std::u16string HandSetMarksText(std::size_t count);
// "všechny záznamy 3 skupin (např. Nováková Jana, Praha)": what deleting whole groups
// takes; "skupiny" for one.
std::u16string WholeGroupsText(std::size_t count, std::u16string_view example);
// "odstranění 9 záznamů", "odstranění 1 záznamu": the name of a deletion in the menu.
std::u16string DeletionName(std::size_t count);

// 100 * part / whole, rounded to the nearest integer with halves to the even neighbour.
std::size_t RoundedPercent(std::size_t part, std::size_t whole);

}  // namespace zd
