/*
 * Builds small workbook packages in memory for the import tests. ZipBytes packs named parts into
 * zip archive bytes with libzip. XlsxParts and OdsParts produce the part lists of a minimal
 * one-sheet .xlsx or .ods around XML supplied by the caller. ScratchDir owns a temporary directory
 * where a test can write those bytes as a file and get back a path. The directory is deleted when
 * the ScratchDir goes out of scope. Parts are written in the order given, so a test controls both
 * the content and the order of the archive entries.
 */
#pragma once
// Small workbook packages written by the tests themselves: a zip archive of the parts a
// test names, so that each test shows exactly the XML it reads.

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zd::test {

using Parts = std::vector<std::pair<std::string, std::string>>;  // name, content

// Writes the parts in order (deflated, or stored when `store` is set; encrypted with a
// password when `password` is given) and returns the archive's bytes.
inline std::string ZipBytes(const Parts& parts, bool store = false,
                            const char* password = nullptr) {
  zip_error_t error;
  zip_error_init(&error);
  // An empty, growable in-memory buffer serves as the archive's target.
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (target == nullptr) throw std::runtime_error("zip_source_buffer_create");
  // zip_close frees the archive together with its source. The extra reference keeps the target
  // alive so its bytes can be read afterwards, and zip_source_free at the end drops that
  // reference.
  zip_source_keep(target);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source");
  for (const auto& [name, content] : parts) {
    // The source points at the part's content without copying it and without taking ownership. The
    // bytes are read at zip_close, and they stay valid until then because parts is held by
    // reference for the whole call.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("zip_file_add");
    // Compression is set per entry. The trailing 0 is the flags argument.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    // Each entry is encrypted on its own, with AES-256 under the same password.
    if (password != nullptr && zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index),
                                                       ZIP_EM_AES_256, password) != 0) {
      throw std::runtime_error("zip_file_set_encryption");
    }
  }
  // The whole archive is written into the target only at this point. If zip_close reports an
  // error, an exception is thrown.
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
  std::string bytes;
  zip_stat_t st;
  // If the target cannot be stat'ed or opened, an empty string is returned.
  if (zip_source_stat(target, &st) == 0 && zip_source_open(target) == 0) {
    bytes.resize(st.size);
    zip_source_read(target, bytes.data(), st.size);
    zip_source_close(target);
  }
  zip_source_free(target);
  return bytes;
}

class ScratchDir {
 public:
  ScratchDir() {
    // The name mixes a random number with the object's address, so two ScratchDirs that exist at
    // the same time get different directories.
    path_ = std::filesystem::temp_directory_path() /
            ("zdvojky-zip-" + std::to_string(std::random_device{}()) + "-" +
             std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(path_);
  }
  // The error_code overload keeps the destructor from throwing when removal fails.
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // Copying is deleted because every copy would remove the same directory when destroyed, pulling
  // it out from under the others.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path Write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path file = path_ / name;
    // "wb" replaces any existing file with the given bytes. A name containing subdirectories works
    // only if those directories already exist.
    FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write " + file.string());
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return file;
  }

 private:
  std::filesystem::path path_;
};

// The parts of a one-sheet .xlsx around the given sheet XML (the <sheetData> content),
// with optional shared strings (<si> items) and cell formats (numFmt ids of <cellXfs>).
inline Parts XlsxParts(const std::string& sheetData, const std::string& sharedItems = {},
                       const std::string& styles = {}, const std::string& workbookPr = {}) {
  // The root relationship rId1 points to the workbook. The workbook's rId1, rId2 and rId3 point to
  // sheet1, sharedStrings and styles. The single sheet is named List1 and refers to rId1.
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  Parts parts;
  // The content types part has no entries.
  parts.emplace_back("[Content_Types].xml",
                     "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/"
                     "package/2006/content-types\"/>");
  parts.emplace_back("_rels/.rels",
                     "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas."
                     "openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                     "Type=\"" +
                         rel +
                         "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                         "</Relationships>");
  parts.emplace_back("xl/workbook.xml",
                     "<?xml version=\"1.0\"?><workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rel +
                         "\">" + workbookPr +
                         "<sheets><sheet name=\"List1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                         "</workbook>");
  parts.emplace_back(
      "xl/_rels/workbook.xml.rels",
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
      "2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
          rel +
          "/worksheet\" "
          "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
          rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"" +
          rel + "/styles\" Target=\"styles.xml\"/></Relationships>");
  // sheetData, sharedItems and styles are inserted verbatim. Empty arguments give an empty
  // sheetData, an empty sst and an empty styleSheet.
  parts.emplace_back("xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?><worksheet xmlns=\"" + ns +
                                                     "\"><sheetData>" + sheetData +
                                                     "</sheetData></worksheet>");
  parts.emplace_back("xl/sharedStrings.xml",
                     "<?xml version=\"1.0\"?><sst xmlns=\"" + ns + "\">" + sharedItems + "</sst>");
  parts.emplace_back("xl/styles.xml", "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + ns + "\">" +
                                          styles + "</styleSheet>");
  return parts;
}

// The parts of an .ods whose content.xml body holds the given tables.
inline Parts OdsParts(const std::string& tables) {
  Parts parts;
  // mimetype comes first, and ZipBytes writes the entries in exactly this order.
  parts.emplace_back("mimetype", "application/vnd.oasis.opendocument.spreadsheet");
  // The root element declares the office, table, text, draw, dc and calcext prefixes, so the
  // tables argument can use them without declaring them itself.
  parts.emplace_back(
      "content.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<office:document-content "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
      "office:version=\"1.2\"><office:body><office:spreadsheet>" +
          tables + "</office:spreadsheet></office:body></office:document-content>");
  return parts;
}

}  // namespace zd::test
