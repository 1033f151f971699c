#pragma once
// The importers, one per kind of file, each filling a string table and returning why it
// failed. Each has its own header; this one gathers them for code that opens any kind.

#include "dbf/DbfImport.h"         // .dbf
#include "text/TextImport.h"       // .csv, .txt
#include "workbook/ExcelImport.h"  // .xls, .xlsx, .xlsm, .ods
