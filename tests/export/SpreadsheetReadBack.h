#pragma once
// Reads a written workbook back with openpyxl (SpreadsheetDump.py) and answers questions about it.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QString>

// One sheet as the independent reader saw it.
class SheetReadBack {
public:
    SheetReadBack() = default;
    explicit SheetReadBack(QJsonObject sheet) : sheet_(std::move(sheet)) {}

    QString name() const { return sheet_.value("name").toString(); }
    // The top left cell that scrolls ("A3": two rows frozen), empty when nothing is frozen.
    QString freezePanes() const { return sheet_.value("freeze_panes").toString(); }
    // Page setup: "landscape" or "portrait" (or empty), fit to page, the pages wide and high.
    QString orientation() const { return sheet_.value("orientation").toString(); }
    bool fitToPage() const { return sheet_.value("fit_to_page").toBool(); }
    int fitToWidth() const { return sheet_.value("fit_to_width").toInt(-1); }
    int fitToHeight() const { return sheet_.value("fit_to_height").toInt(-1); }
    int maxRow() const { return sheet_.value("max_row").toInt(); }
    int maxColumn() const { return sheet_.value("max_column").toInt(); }
    bool has(const QString &address) const { return cells().contains(address); }
    QJsonObject cell(const QString &address) const { return cells().value(address).toObject(); }
    QString type(const QString &address) const { return cell(address).value("type").toString(); }
    QString text(const QString &address) const { return cell(address).value("value").toString(); }
    double number(const QString &address) const { return cell(address).value("value").toDouble(); }
    bool isEmpty(const QString &address) const { return cell(address).value("value").isNull(); }
    QJsonObject font(const QString &address) const { return cell(address).value("font").toObject(); }
    QString horizontal(const QString &address) const { return cell(address).value("horizontal").toString(); }
    QString vertical(const QString &address) const { return cell(address).value("vertical").toString(); }

    // The column record covering a 1-based column; empty when none does.
    QJsonObject column(int index) const
    {
        for (const QJsonValue &value : sheet_.value("columns").toArray()) {
            const QJsonObject column = value.toObject();
            if (column.value("min").toInt() <= index && index <= column.value("max").toInt())
                return column;
        }
        return {};
    }
    // The width in Excel's character units: the file stores it with the cell padding of the
    // default font (5 pixels at 7 pixels a digit) added.
    double width(int index) const { return column(index).value("width").toDouble() - 5.0 / 7.0; }
    double rowHeight(int row) const { return sheet_.value("row_heights").toObject().value(QString::number(row)).toDouble(); }

private:
    QJsonObject cells() const { return sheet_.value("cells").toObject(); }
    QJsonObject sheet_;
};

// The sheets of the workbook at `path`; an empty list (and a test failure) when it cannot be read.
inline QVector<SheetReadBack> readWorkbook(const QString &path)
{
    const QString python = QStringLiteral(QUELMORO_PYTHON3);
    if (python.isEmpty()) {
        ADD_FAILURE() << "no python3 with openpyxl to read the workbook back (install python3-openpyxl)";
        return {};
    }
    QProcess reader;
    reader.start(python, {QStringLiteral(QUELMORO_XLSX_DUMP), path});
    if (!reader.waitForFinished(60000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        ADD_FAILURE() << "openpyxl could not read " << path.toStdString() << ": "
                      << reader.readAllStandardError().toStdString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reader.readAllStandardOutput(), &error);
    if (error.error != QJsonParseError::NoError) {
        ADD_FAILURE() << "unreadable dump: " << error.errorString().toStdString();
        return {};
    }
    QVector<SheetReadBack> sheets;
    for (const QJsonValue &sheet : document.object().value("sheets").toArray())
        sheets.append(SheetReadBack(sheet.toObject()));
    return sheets;
}

// The only sheet of a workbook; a failure when there is not exactly one.
inline SheetReadBack readOnlySheet(const QString &path)
{
    const QVector<SheetReadBack> sheets = readWorkbook(path);
    if (sheets.size() != 1) {
        ADD_FAILURE() << "expected one sheet, found " << sheets.size();
        return {};
    }
    return sheets.front();
}

