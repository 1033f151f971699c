#pragma once
// The sentences a workbook reader fails with (UTF-8), shared by every format so that the
// same trouble reads the same whatever the file. The user reads them under "Soubor se
// nepodařilo načíst!" and the file's path.

namespace zd::workbook_messages {

inline constexpr const char* kCannotRead = "Soubor nelze otevřít pro čtení.";
// Text under a workbook's name is read as text before it comes to this.
inline constexpr const char* kNotWorkbook =
    "Soubor není sešit, který program umí číst (.xls, .xlsx, .xlsm, .ods).";
inline constexpr const char* kDamaged =
    "Sešit je poškozený nebo v podobě, kterou program neumí přečíst.";
inline constexpr const char* kPassword =
    "Sešit je chráněn heslem. Uložte ho v Excelu bez hesla a otevřete ho znovu.";
// platform::kOutOfMemoryText, the one wording of memory running out, in UTF-8.
inline constexpr const char* kNoMemory = "Nedostatek paměti.";

}  // namespace zd::workbook_messages
