#pragma once
// TDbfFieldDefs / TDbfFieldDef: the field list of a table, one item per descriptor, and
// the type letter rules that fix each field's data type and bound its size.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd::dbf {

enum class TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftLargeint,
  ftFloat,
  ftBCD,
  ftDate,
  ftDateTime,
  ftBoolean,
  ftMemo,
  ftBlob,
  ftDBaseOle,
  ftBytes,
  ftAutoInc,
  ftVarBytes,
};

enum class TXBaseVersion { xUnknown, xBaseIII, xBaseIV, xBaseVII, xFoxPro };

class TDbfFieldDef {
 public:
  const std::u16string& FieldName() const noexcept { return fieldName_; }
  void SetFieldName(std::u16string name) { fieldName_ = std::move(name); }
  // The type letter, a to z read as A to Z.
  char NativeFieldType() const noexcept { return nativeFieldType_; }
  TFieldType FieldType() const noexcept { return fieldType_; }
  int Size() const noexcept { return size_; }
  int Precision() const noexcept { return precision_; }
  // First byte of the field within a record (the deletion flag is byte 0).
  int ByteOffset() const noexcept { return byteOffset_; }
  void SetByteOffset(int offset) noexcept { byteOffset_ = offset; }
  // Bit of the field in _NULLFLAGS, or -1.
  int NullPosition() const noexcept { return nullPosition_; }
  void SetNullPosition(int position) noexcept { nullPosition_ = position; }
  // Bit in _NULLFLAGS that says a varchar or varbinary value is shorter than its field
  // (its length then stands in the field's last byte), or -1.
  int VarLengthPosition() const noexcept { return varLengthPosition_; }
  void SetVarLengthPosition(int position) noexcept { varLengthPosition_ = position; }
  // Varchar and varbinary: values of any length up to the field's width.
  bool IsVariableLength() const noexcept {
    return nativeFieldType_ == 'V' || nativeFieldType_ == 'Q';
  }
  std::int32_t NextAutoIncValue() const noexcept { return nextAutoIncValue_; }
  void SetNextAutoIncValue(std::int32_t value) noexcept { nextAutoIncValue_ = value; }

  // dBase VII field properties; nothing that reads records uses them.
  bool Required() const noexcept { return required_; }
  void SetRequired(bool on) noexcept { required_ = on; }
  const std::string& DefaultValue() const noexcept { return defaultValue_; }
  const std::string& MinValue() const noexcept { return minValue_; }
  const std::string& MaxValue() const noexcept { return maxValue_; }
  // Keeps at most Size() bytes of the data.
  void SetDefaultValue(std::string_view data) { defaultValue_ = data.substr(0, Fit(data)); }
  void SetMinValue(std::string_view data) { minValue_ = data.substr(0, Fit(data)); }
  void SetMaxValue(std::string_view data) { maxValue_ = data.substr(0, Fit(data)); }

  // Takes the stored width and decimal count, then lets the letter decide the data type
  // and bring Size and Precision into bounds. Gives ftUnknown for a letter that names
  // no type in this version.
  TFieldType SetNativeFieldType(char letter, int storedWidth, int storedDecimals,
                                TXBaseVersion version);

  // M, G, B (a FoxPro B too) and W make the table need its memo file.
  bool IsMemoLetter() const noexcept {
    return nativeFieldType_ == 'M' || nativeFieldType_ == 'G' || nativeFieldType_ == 'B' ||
           nativeFieldType_ == 'W';
  }
  // Contents kept in the memo file: M, G, W, and B outside FoxPro.
  bool HasMemoContents() const noexcept {
    return fieldType_ == TFieldType::ftMemo || fieldType_ == TFieldType::ftBlob ||
           fieldType_ == TFieldType::ftDBaseOle;
  }

 private:
  std::size_t Fit(std::string_view data) const noexcept {
    return std::min<std::size_t>(data.size(), size_ > 0 ? std::size_t(size_) : 0);
  }

  std::u16string fieldName_;
  char nativeFieldType_ = 0;
  TFieldType fieldType_ = TFieldType::ftUnknown;
  int size_ = 0;
  int precision_ = 0;
  int byteOffset_ = 0;
  int nullPosition_ = -1;
  int varLengthPosition_ = -1;
  std::int32_t nextAutoIncValue_ = 0;
  bool required_ = false;
  std::string defaultValue_;
  std::string minValue_;
  std::string maxValue_;
};

class TDbfFieldDefs {
 public:
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  const TDbfFieldDef& Items(int i) const { return items_[static_cast<std::size_t>(i)]; }
  TDbfFieldDef& Items(int i) { return items_[static_cast<std::size_t>(i)]; }
  TDbfFieldDef& Add() { return items_.emplace_back(); }
  void Clear() { items_.clear(); }
  // Index of the field with exactly this name, or -1.
  int IndexOf(std::u16string_view name) const noexcept;

 private:
  std::vector<TDbfFieldDef> items_;
};

// Text parsing of the values that are stored as characters. All take the characters
// with the blanks already trimmed.

// An optional sign, then decimal digits, or hexadecimal ones after $, x, X, 0x or 0X.
// nullopt when the text is no such number or lies outside [min, max].
std::optional<std::int64_t> ParseIntegerText(std::string_view text, std::int64_t min,
                                             std::int64_t max);
// An optional sign, digits with at most one decimal separator, an optional exponent.
// '.' always counts as the separator; decimalSeparator (the user's) counts too. A text
// of another form gives 0; a value too large for a double gives an infinity.
double ParseFloatText(std::string_view text, char16_t decimalSeparator);

// Civil date <-> days counted from 1 January 0001 (that day is 1).
bool IsValidDate(std::int64_t year, std::int64_t month, std::int64_t day) noexcept;
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) noexcept;
void CivilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day) noexcept;

// Appends the decimal digits of a value, '-' first when negative.
void AppendInteger(std::u16string& out, std::int64_t value);
// The currency form: count / 10000 with up to four fraction digits, no trailing zeros.
void AppendCurrency(std::u16string& out, std::int64_t count, char16_t decimalSeparator);

}  // namespace zd::dbf
