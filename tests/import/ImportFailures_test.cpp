// Why an import failed, for every kind of file: the sentence the user reads and, below it,
// a detail for whoever has to look into the file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "dbf/DbfImport.h"
#include "dbf/dbf_builder.h"
#include "platform/settings.h"
#include "platform/utf.h"
#include "support/TempDir.h"
#include "text/TextImport.h"
#include "workbook/ExcelImport.h"
#include "workbook/WorkbookMessages.h"
#include "workbook/ZipPackage.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
namespace msg = workbook_messages;

std::u16string Czech(const char* utf8) { return platform::FromUtf8(utf8); }

// A workbook whose one sheet runs out of memory as soon as it is read.
class StarvedBook final : public TSpreadsheetWorkbook {
  class StarvedSheet final : public TSpreadsheetSheet {
   public:
    std::u16string CellText(int, int) override { throw std::bad_alloc(); }
    int LastRow() override { return 1; }
    int LastColumn() override { return 1; }
  };

 public:
  int SheetCount() override { return 1; }
  std::u16string SheetName(int) override { return u"List1"; }
  std::unique_ptr<TSpreadsheetSheet> Sheet(int) override {
    return std::make_unique<StarvedSheet>();
  }
};

TEST(ImportFailureTest, EachFailureHasASentenceAndADetail) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  test::TempDir dir;
  const std::string table = dbf::testing::TableBuilder({{"JMENO", 'C', 10}, {"PSC", 'N', 5}})
                                .Record({"Novák", "11000"})
                                .Record({"Svoboda", "60200"})
                                .Bytes();
  // Cut inside the field descriptors: the header promises more than the file holds.
  const fs::path truncatedDbf = dir.Write("useknutá.dbf", table.substr(0, 40));
  const fs::path password = fs::path(ZDVOJKY_TESTS_DIR) / "workbook/data/excel_password.xls";
  const std::string values =
      test::TempDir::Read(fs::path(ZDVOJKY_TESTS_DIR) / "workbook/data/excel_values.xls");
  const fs::path damagedXls = dir.Write("poškozený.xls", values.substr(0, values.size() / 2));
  const fs::path damagedXlsx =
      dir.Write("poškozený.xlsx", std::string("PK\x03\x04", 4) + std::string(200, 'x'));
  // Root reads any file, so the denied case only runs for an ordinary user.
  const fs::path denied = dir.Write("zamčený", "a;b\r\n");
  fs::permissions(denied, fs::perms::none);
  const bool canDeny = ::geteuid() != 0;

  const auto text = [](const fs::path& p) {
    return [p](TStringTable& t) {
      return ImportTextTable(platform::FromPath(p), t, false, u"\"", u";");
    };
  };
  const auto dbf = [](const fs::path& p) {
    return [p](TStringTable& t) {
      return ImportDbfTable(platform::FromPath(p), t, platform::TReadEncoding::kAsFound);
    };
  };
  const auto book = [](const fs::path& p) {
    return [p](TStringTable& t) { return ImportExcelTable(platform::FromPath(p), t, 1); };
  };
  const fs::path missing = dir.File("chybí");
  const struct {
    const char* label;
    std::function<platform::TResult(TStringTable&)> import;
    std::u16string reason;
    bool needsDenial = false;
  } cases[] = {
      {"text, missing", text(missing), u"Soubor nebyl nalezen."},
      {"text, a folder", text(dir.Path()), u"Cesta nevede k souboru, ale ke složce."},
      {"text, denied", text(denied), u"Ke čtení souboru chybí oprávnění.", true},
      {"dbf, missing", dbf(missing), u"Soubor nebyl nalezen."},
      {"dbf, a folder", dbf(dir.Path()), u"Cesta nevede k souboru, ale ke složce."},
      {"dbf, denied", dbf(denied), u"Ke čtení souboru chybí oprávnění.", true},
      {"dbf, truncated", dbf(truncatedDbf),
       u"Tabulka DBF je neúplná nebo poškozená: soubor má 40 bajtů, ale jeho hlavička jich "
       u"udává 97."},
      {"workbook, missing", book(missing), Czech(msg::kCannotRead)},
      {"workbook, a folder", book(dir.Path()), Czech(msg::kCannotRead)},
      {"workbook, denied", book(denied), Czech(msg::kCannotRead), true},
      {"workbook, damaged", book(damagedXls), Czech(msg::kDamaged)},
      {"workbook, password", book(password), Czech(msg::kPassword)},
      {"workbook package, damaged", book(damagedXlsx), Czech(zip_messages::kNotZip)},
      {"workbook, out of memory",
       [](TStringTable& t) {
         return ImportExcelTable(
             [](const std::u16string&) { return std::make_unique<StarvedBook>(); }, u"a.xls", t, 1);
       },
       u"Nedostatek paměti."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.needsDenial && !canDeny) continue;
    TStringTable table;
    const platform::TResult imported = c.import(table);
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.Failure().Reason, c.reason);
    EXPECT_FALSE(imported.Failure().Detail.empty());
  }
  // The workbook readers word memory running out as everything else does.
  EXPECT_EQ(Czech(msg::kNoMemory), platform::kOutOfMemoryText);
}

}  // namespace
}  // namespace zd
