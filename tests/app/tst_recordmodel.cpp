// The grid's model over a document: only visible records are rows, the row map follows
// every bulk change in one reset, and the check box column writes the record's flag.

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/RecordModel.h"
#include "core/DupDocument.h"

namespace {

// Five records under a header; three Název values are Alfa in some case (records 0, 2 and 4), and
// the tests expect exactly those three to stay visible once Název is a key column.
const char kTable[] =
    "Kód;Název\r\n"
    "1;Alfa\r\n"
    "2;Beta\r\n"
    "3;Alfa\r\n"
    "4;Gama\r\n"
    "5;alfa\r\n";

// A window without a window: it tells the model about bulk changes, as the real one does.
class Host : public zd::TDupDocumentHost {
 public:
  zd::RecordModel* model = nullptr;
  // Nesting depth of BeginUpdate/EndUpdate: only the outermost pair reaches the model, so a change
  // that nests updates still makes a single reset, as rowsAreTheVisibleRecords counts.
  int depth = 0;
  void ShowMessage(const std::u16string&) override {}
  void SetWaitCursor(bool) override {}
  void ProcessMessages() override {}
  void BeginUpdate() override {
    // Before init sets model, updates reach nothing.
    if (depth++ == 0 && model) model->beginDocumentChange();
  }
  void EndUpdate() override {
    if (--depth == 0 && model) model->endDocumentChange();
  }
  void SetWindowTitle(const std::u16string&) override {}
  void ScrollIntoView(std::size_t) override {}
  void ClearSelection() override {}
};

}  // namespace

class TestRecordModel : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void rowsAreTheVisibleRecords();
  void showsNoRowsWhileTheDocumentChanges();
  void checkColumnWritesTheRecordFlag();
  void lineBreaksShowAsMarksWithTheTextInTheTooltip();

 private:
  // One temporary directory for the whole test object, so each test's files land in it and are
  // removed with it.
  QTemporaryDir dir_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<zd::TDupDocument> doc_;
  std::unique_ptr<zd::RecordModel> model_;
};

// Order matters: host, then document over the host, then model over the document, and only then is
// the model handed to the host, so the host never calls a model that does not exist yet.
void TestRecordModel::init() {
  const QString path = dir_.filePath(QStringLiteral("kody.csv"));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  // sizeof counts the terminating null; minus one writes only the text.
  file.write(kTable, qint64(sizeof kTable - 1));
  file.close();

  host_ = std::make_unique<Host>();
  doc_ = std::make_unique<zd::TDupDocument>(*host_);
  doc_->Utf8 = true;
  model_ = std::make_unique<zd::RecordModel>(*doc_);
  host_->model = model_.get();
  // The tester is parented to the model and attached before OpenFile, so the reset that opening
  // causes is checked too.
  new QAbstractItemModelTester(model_.get(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                               model_.get());
  doc_->OpenFile(path.toStdU16String());
  QCOMPARE(model_->rowCount(), 5);
  QCOMPARE(model_->columnCount(), 3);
}

// Torn down in reverse of construction, since the model refers to the document and the document to
// the host.
void TestRecordModel::cleanup() {
  model_.reset();
  doc_.reset();
  host_.reset();
}

void TestRecordModel::rowsAreTheVisibleRecords() {
  QSignalSpy resets(model_.get(), &QAbstractItemModel::modelReset);
  // Record 0, grid column 2 (Název), so AddKeyColumn makes Název the key.
  doc_->SetFocus(0, 2);
  doc_->AddKeyColumn();  // Název: Alfa, Alfa, alfa
  QCOMPARE(resets.count(), 1);
  QCOMPARE(model_->rowCount(), 3);
  // Row to record: row 2 shows record 4.
  const std::size_t shown[] = {0, 2, 4};
  for (int row = 0; row < 3; ++row) {
    QCOMPARE(model_->recordOfRow(row), shown[row]);
    QCOMPARE(model_->rowOfRecord(shown[row]), std::optional<int>(row));
  }
  // Record 1 (Beta) is hidden and 99 is past the end; both give no row.
  QCOMPARE(model_->rowOfRecord(1), std::nullopt);
  QCOMPARE(model_->rowOfRecord(99), std::nullopt);
  // Column 0 shows the one-based record number: record 4 shows as "5.".
  QCOMPARE(model_->data(model_->index(2, 0), Qt::DisplayRole).toString(), QStringLiteral("5."));
  QCOMPARE(model_->data(model_->index(2, 2), Qt::DisplayRole).toString(), QStringLiteral("alfa"));
  QCOMPARE(model_->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
           QStringLiteral("Kód"));

  // Showing all records again costs one more reset and brings all five rows back.
  doc_->ToggleDupDisplay();
  QCOMPARE(resets.count(), 2);
  QCOMPARE(model_->rowCount(), 5);
  QCOMPARE(model_->rowOfRecord(3), std::optional<int>(3));
}

void TestRecordModel::showsNoRowsWhileTheDocumentChanges() {
  // Between begin and end the model reports no rows and no columns, so views never read a map that
  // is being rebuilt.
  model_->beginDocumentChange();
  QCOMPARE(model_->rowCount(), 0);
  QCOMPARE(model_->columnCount(), 0);
  model_->endDocumentChange();
  QCOMPARE(model_->rowCount(), 5);
}

void TestRecordModel::checkColumnWritesTheRecordFlag() {
  const QModelIndex number = model_->index(1, 0);
  const QModelIndex value = model_->index(1, 1);
  // Only column 0 carries the check box; it is not selectable, and text cells are neither editable
  // nor checkable.
  QVERIFY(model_->flags(number) & Qt::ItemIsUserCheckable);
  QVERIFY(!(model_->flags(number) & Qt::ItemIsSelectable));
  QVERIFY(!(model_->flags(value) & Qt::ItemIsEditable));
  QVERIFY(!(model_->flags(value) & Qt::ItemIsUserCheckable));
  QCOMPARE(model_->data(value, Qt::CheckStateRole), QVariant());
  QCOMPARE(model_->data(number, Qt::TextAlignmentRole).value<Qt::Alignment>(),
           Qt::AlignRight | Qt::AlignVCenter);

  QSignalSpy changed(model_.get(), &QAbstractItemModel::dataChanged);
  QVERIFY(model_->setData(number, Qt::Checked, Qt::CheckStateRole));
  QVERIFY(doc_->Records()[1].Checked);
  QCOMPARE(changed.count(), 1);
  QCOMPARE(model_->data(number, Qt::CheckStateRole).toInt(), int(Qt::Checked));
  QVERIFY(model_->setData(number, Qt::Unchecked, Qt::CheckStateRole));
  QVERIFY(!doc_->Records()[1].Checked);
  // Text cannot be written.
  QVERIFY(!model_->setData(value, QStringLiteral("x"), Qt::EditRole));
  QCOMPARE(model_->data(value, Qt::DisplayRole).toString(), QStringLiteral("2"));
}

void TestRecordModel::lineBreaksShowAsMarksWithTheTextInTheTooltip() {
  const QString path = dir_.filePath(QStringLiteral("poznamky.csv"));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  // The literal is split after the escape so that "d" is not read as another hex digit of it; the
  // quoted field holds a \r\n, a \n and a lone \r.
  file.write(
      "K\xC3\xB3"
      "d;Pozn\xC3\xA1mka\r\n1;\"Dlouh\xC3\xA1 1\r\n2. patro\nvlevo\r\"\r\n2;bez\r\n");
  file.close();
  doc_->OpenFile(path.toStdU16String());
  QCOMPARE(model_->rowCount(), 2);
  const QModelIndex note = model_->index(0, 2);
  // Each break, whatever its kind, shows as one mark; the tooltip keeps the raw text, and a cell
  // without breaks has no tooltip.
  QCOMPARE(model_->data(note, Qt::DisplayRole).toString(),
           QStringLiteral("Dlouhá 1⏎2. patro⏎vlevo⏎"));
  QCOMPARE(model_->data(note, Qt::ToolTipRole).toString(),
           QStringLiteral("Dlouhá 1\r\n2. patro\nvlevo\r"));
  QVERIFY(!model_->data(model_->index(1, 2), Qt::ToolTipRole).isValid());
  // The table itself keeps the breaks, for detection and saving.
  QCOMPARE(doc_->Table().Value(1, 1), std::u16string(u"Dlouhá 1\r\n2. patro\nvlevo\r"));
}

QTEST_MAIN(TestRecordModel)
#include "tst_recordmodel.moc"
