/*
 * Chooses the reader for a zip workbook from what the package holds, and supplies the sheet-number
 * and sheet-size checks the readers share. OpenZipWorkbook opens the package only to inspect it:
 * first the mimetype, then known parts. It closes the package again and hands the file name to the
 * xlsx or ods reader, which opens it anew.
 */
#include "workbook/ZipWorkbook.h"

#include <string>
#include <string_view>

#include "platform/StringTable.h"
#include "platform/locale.h"
#include "workbook/ZipPackage.h"
#include "workbook/ZipReaders.h"

namespace zd {

namespace {

constexpr std::string_view kOdsMimeType = "application/vnd.oasis.opendocument.spreadsheet";
constexpr std::string_view kOdfMimePrefix = "application/vnd.oasis.opendocument.";
// A manifest lists every part of the package; one of a few megabytes is far beyond any.
constexpr std::size_t kManifestLimit = 4 * 1024 * 1024;

}  // namespace

// A number below 1 and one above count throw different messages; number 3 with count 2 reports
// that the workbook has 2 sheets.
void CheckSheetNumber(int number, int count) {
  if (number < 1) {
    throw ESpreadsheetError("Neplatné číslo listu " + std::to_string(number) +
                            ": listy se číslují od 1.");
  }
  if (number > count) {
    throw ESpreadsheetError("Sešit nemá list číslo " + std::to_string(number) + ", má jich " +
                            std::to_string(count) + ".");
  }
}

// The value count is checked first, so a sheet over both limits gets the plain ESpreadsheetError,
// not ETableTooLarge.
void CheckSheetSize(const TSheetCells& cells) {
  if (cells.StoredValueCount() > TSheetCells::kMaxValues) {
    throw ESpreadsheetError("List má víc hodnot (" + std::to_string(cells.StoredValueCount()) +
                            "), než program umí načíst.");
  }
  if (cells.StoredTextBytes() > TStringTable::kMaxTextBytes) {
    throw ETableTooLarge(u"List by měl " + platform::CountToText(cells.StoredValueCount()) +
                         u" hodnot a " + platform::CountToText(cells.StoredTextBytes()) +
                         u" bajtů textu (po rozvinutí opakovaných řádků a buněk).");
  }
}

void FailSheetTooLarge() {
  throw ESpreadsheetError(
      "List má hodnoty za posledním řádkem nebo sloupcem, který program umí načíst "
      "(1 048 576 řádků, 16 384 sloupců).");
}

std::unique_ptr<TSpreadsheetWorkbook> OpenZipWorkbook(const std::u16string& fileName) {
  bool ods = false;
  bool xlsx = false;
  {
    // The scope closes this package before either reader reopens the file by name.
    const TZipPackage package(fileName);
    // An OpenDocument package names its kind in its first part; a spreadsheet template
    // (…-template) reads the same.
    const std::string mime = package.ReadHead("mimetype", 256);
    // A missing or empty mimetype falls through to the part checks below.
    if (!mime.empty()) {
      if (mime.compare(0, kOdsMimeType.size(), kOdsMimeType) == 0) {
        ods = true;
      } else if (mime.compare(0, kOdfMimePrefix.size(), kOdfMimePrefix) == 0) {
        throw ESpreadsheetError(
            "Soubor je dokument OpenDocument, ale ne tabulka (.ods); program čte jen "
            "tabulky.");
      }
    }
    if (!ods) {
      // Either xlsx marker wins, so content.xml counts only when neither is present.
      xlsx = package.Has("_rels/.rels") || package.Has("xl/workbook.xml");
      ods = !xlsx && package.Has("content.xml");
    }
    // An encrypted package keeps its manifest plain, with how each part was encrypted.
    if (ods && package.ReadHead("META-INF/manifest.xml", kManifestLimit).find("encryption-data") !=
                   std::string::npos) {
      // Only packages taken as ods reach this check.
      throw ESpreadsheetError(workbook_messages::kPassword,
                              "OpenDocument: manifest:encryption-data in META-INF/manifest.xml");
    }
  }
  if (xlsx) return OpenXlsxWorkbook(fileName);
  if (ods) return OpenOdsWorkbook(fileName);
  // Reached when no marker part was found, for example an ordinary zip archive.
  throw ESpreadsheetError(zip_messages::kNotWorkbook);
}

}  // namespace zd
