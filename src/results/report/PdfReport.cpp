#include "results/report/PdfReport.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <algorithm>
#include <array>
#include <cmath>

#include "core/DateTimeText.h"
#include "core/SafeFileWrite.h"
#include "core/Utf8Path.h"
#include "results/CalibrationStatus.h"
#include "results/CalibrationTexts.h"
#include "results/ResultMeaningTexts.h"
#include "results/ResultsSummary.h"
#include "results/report/ReadingsChartPainter.h"

namespace {

// Page geometry in points (the writer runs at 72 dots per inch): A4 with
// 40-point margins.
constexpr double kPageWidth = 595;
constexpr double kPageHeight = 842;
constexpr double kMargin = 40;
constexpr double kRowHeight = 14.2;
constexpr double kFooterHeight = 20;
constexpr double kTableFontSize = 8.5;  // points

const QColor kDueColour(0, 110, 0);
const QColor kSoonColour(190, 120, 0);
const QColor kOverdueColour(200, 0, 0);

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The table's cells of one page, laid out as two runs of glyphs, one for each
// colour: placing each glyph ourselves skips the text layout that drawing cell
// by cell costs, and the PDF holds two text objects a page instead of one per
// cell. Blanks are left out (their room is kept), as most PDF writers do; text
// extraction sees the gap. Glyphs stand on a
// grid of a tenth of a point (finer than the eye can tell at this size): the PDF
// writes each glyph's step from the last, and a whole number is written in a few
// characters where a fraction takes ten, so the pages are smaller and quicker to
// compress. The cells hold plain text (digits, dates, short words); a character
// outside Latin-1 is looked up in the font as it comes, and a cell with a
// character the font lacks is left to the painter's own text drawing, which
// finds it in another font.
class TableGlyphs {
  public:
    // The font in points, on a page of dotsPerInch.
    TableGlyphs(const QFont& font, int dotsPerInch) : raw_(QRawFont::fromFont(font)) {
        raw_.setPixelSize(font.pointSizeF() * dotsPerInch / 72 * kSteps);
        for (size_t c = 0; c < latin1_.size(); ++c)
            Look(QString(QChar(static_cast<char16_t>(c))), latin1_[c]);
        blank_ = latin1_[' '].Index;
    }

    void Clear() {
        for (Run& run : runs_) {
            run.Glyphs.clear();
            run.Positions.clear();
        }
    }

    // True when the font has a glyph for every character of the text.
    bool Covers(const QString& text) const {
        bool all = true;
        ForEachGlyph(text, [&](const Glyph& g) { all = all && g.Index != 0; });
        return all;
    }

    // The width of a text in points, as Add would lay it out.
    double Width(const QString& text) const {
        double steps = 0;
        ForEachGlyph(text, [&](const Glyph& g) { steps += g.Advance; });
        return steps / kSteps;
    }

    // Adds a cell's text in the colour of its row (plain or positive).
    void Add(const QString& text, double x, double baseline, bool positive) {
        Run& run = runs_[positive ? 1 : 0];
        double at = x * kSteps;
        const double y = std::round(baseline * kSteps);
        ForEachGlyph(text, [&](const Glyph& g) {
            if (g.Index != blank_) {
                run.Glyphs.push_back(g.Index);
                run.Positions.push_back(QPointF(std::round(at), y));
            }
            at += g.Advance;
        });
    }

    void Draw(QPainter& painter, const QColor& plain, const QColor& positive) const {
        painter.save();
        painter.scale(1.0 / kSteps, 1.0 / kSteps);
        for (int k = 0; k < 2; ++k) {
            if (runs_[k].Glyphs.isEmpty()) continue;
            QGlyphRun run;
            run.setRawFont(raw_);
            run.setGlyphIndexes(runs_[k].Glyphs);
            run.setPositions(runs_[k].Positions);
            painter.setPen(k == 0 ? plain : positive);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
        painter.restore();
    }

  private:
    static constexpr int kSteps = 10;  // grid steps per point
    struct Glyph {
        quint32 Index = 0;
        double Advance = 0;  // in grid steps
    };

    template <typename Use>
    void ForEachGlyph(const QString& text, Use use) const {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar ch = text[i];
            if (ch.unicode() < latin1_.size()) {
                use(latin1_[ch.unicode()]);
                continue;
            }
            // A character beyond the first plane is a pair of code units.
            const qsizetype units =
                ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
            Glyph g;  // glyph 0, the font's "missing" box, when it is not found
            Look(text.mid(i, units), g);
            use(g);
            i += units - 1;
        }
    }

    void Look(const QString& character, Glyph& g) const {
        const QList<quint32> glyph = raw_.glyphIndexesForString(character);
        if (glyph.size() == 1) g = {glyph[0], raw_.advancesForGlyphIndexes(glyph)[0].x()};
    }

    struct Run {
        QList<quint32> Glyphs;
        QList<QPointF> Positions;
    };

    QRawFont raw_;
    std::array<Glyph, 256> latin1_{};
    quint32 blank_ = 0;  // the blank's glyph
    std::array<Run, 2> runs_;
};

class ReportPainter {
  public:
    ReportPainter(QPdfWriter& writer, const ReportContent& content, const TextTable& texts)
        : painter_(&writer),
          writer_(writer),
          content_(content),
          texts_(texts),
          summary_(SummariseResults(content.Grid, texts)),
          tableGlyphs_(ReportFont(kTableFontSize), writer.logicalDpiY()) {
        records_.reserve(static_cast<size_t>(std::max(0, content.Grid.RowCount() - 1)));
        for (int row = 1; row < content.Grid.RowCount(); ++row) {
            bool blank = true;
            for (int c = 1; c < content.Grid.ColCount; ++c)
                if (!TrimmedCell(content.Grid.Cell(c, row)).empty()) blank = false;
            if (!blank) records_.push_back(row);
        }
        const int tablePages =
            (static_cast<int>(records_.size()) + kReportRecordsPerPage - 1) / kReportRecordsPerPage;
        pages_ = 1 + tablePages;
    }

    bool Paint() {
        if (!painter_.isActive()) return false;
        FirstPage();
        for (size_t first = 0; first < records_.size(); first += kReportRecordsPerPage) {
            writer_.newPage();
            ++page_;
            TablePage(first, std::min(records_.size(), first + kReportRecordsPerPage));
        }
        return painter_.end();
    }

  private:
    std::string T(const TextRef& ref) const { return Text(texts_, ref); }

    static QFont ReportFont(double points, bool bold = false) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(points);
        font.setBold(bold);
        // No ligatures: the text layer keeps "fi" as two letters, so the report
        // can be searched and copied from.
        font.setStyleStrategy(QFont::PreferNoShaping);
        return font;
    }

    void SetFont(double points, bool bold = false) { painter_.setFont(ReportFont(points, bold)); }

    // One "label value" line of the first page.
    void Field(double& y, const std::string& label, const QString& value,
               const QColor& colour = Qt::black) {
        SetFont(10);
        painter_.setPen(Qt::black);
        painter_.drawText(QRectF(kMargin, y, 150, 16), Qt::AlignLeft | Qt::AlignVCenter, Q(label));
        painter_.setPen(colour);
        painter_.drawText(QRectF(kMargin + 150, y, kPageWidth - 2 * kMargin - 150, 16),
                          Qt::AlignLeft | Qt::AlignVCenter, value);
        painter_.setPen(Qt::black);
        y += 16;
    }

    void Heading(double& y, const std::string& text) {
        y += 8;
        SetFont(12, true);
        painter_.drawText(QRectF(kMargin, y, kPageWidth - 2 * kMargin, 20),
                          Qt::AlignLeft | Qt::AlignVCenter, Q(text));
        y += 22;
    }

    void FirstPage() {
        const TAlcoholInformation& d = content_.Device;
        double y = kMargin;
        SetFont(18, true);
        painter_.drawText(QRectF(kMargin, y, kPageWidth - 2 * kMargin, 28),
                          Qt::AlignLeft | Qt::AlignVCenter, Q(T(kReportTitle)));
        y += 34;

        Heading(y, T(kReportDevice));
        Field(y, T(kReportModel), Q(d.Model));
        Field(y, T(kReportSerial), Q(d.ModelSN));
        Field(y, T(kReportFirmware), Q(d.SWVer));
        Field(y, T(kReportLastCal), Q(DateText(d.Cal)));
        Field(y, T(kReportCalCycle), QString::number(d.CalCycle));
        const CalibrationStatus cal =
            CalibrationStatusOf(d.Cal, d.CalCycle, CalendarDateOf(content_.Today));
        QColor colour = Qt::black;
        if (cal.Status == CalibrationStatus::State::Due) colour = kDueColour;
        if (cal.Status == CalibrationStatus::State::DueSoon) colour = kSoonColour;
        if (cal.Status == CalibrationStatus::State::Overdue) colour = kOverdueColour;
        Field(y, "", Q(CalibrationStatusText(texts_, cal)), colour);
        Field(y, T(content_.FromFile ? kReportSavedFile : kReportDownloaded), Q(content_.When));

        Heading(y, T(kReportSummary));
        Field(y, T(kReportTests), QString::number(summary_.Tests));
        Field(y, T(kReportPositives), QString::number(summary_.Positives));
        // A text file keeps no colours and so no traces: the line would claim
        // none where none can be known.
        const bool traces = summary_.Traces > 0 || !content_.FromFile;
        if (traces) Field(y, T(kMeaningTraces), QString::number(summary_.Traces));
        QStringList highest;
        for (const std::string& h : summary_.Highest) highest << Q(h);
        Field(y, T(kReportHighest), highest.isEmpty() ? Q(T(kReportNone)) : highest.join("; "));
        SetFont(10, true);
        painter_.drawText(QRectF(kMargin, y, 300, 16), Qt::AlignLeft | Qt::AlignVCenter,
                          Q(T(kReportByMode)));
        y += 16;
        for (const ModeCount& m : summary_.ByMode) {
            Field(y, "   " + m.Mode,
                  Q(traces ? FillFormat(T(kMeaningModeLine),
                                        {std::to_string(m.Tests), std::to_string(m.Positives),
                                         std::to_string(m.Traces)})
                           : FillFormat(T(kReportModeLine),
                                        {std::to_string(m.Tests), std::to_string(m.Positives)})));
        }

        Heading(y, T(kReportChart));
        const double chartBottom = kPageHeight - kMargin - kFooterHeight - 10;
        const double chartHeight = std::clamp(chartBottom - y, 120.0, 300.0);
        SetFont(8);
        // A page is read zoomed in: the chart keeps four columns of detail a point.
        ReadingsChartOptions chart;
        chart.ColumnsPerUnit = 4;
        PaintReadingsChart(painter_, QRectF(kMargin, y, kPageWidth - 2 * kMargin, chartHeight),
                           summary_, texts_, chart);
        Footer();
    }

    void TablePage(size_t from, size_t to) {
        const ResultsGrid& grid = content_.Grid;
        double y = kMargin;
        SetFont(12, true);
        painter_.drawText(QRectF(kMargin, y, kPageWidth - 2 * kMargin, 20),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          Q(T(kReportRecords) + "  " + content_.Device.ModelSN));
        y += 24;

        // Column widths in proportion to the grid's.
        const int cols = std::max(grid.ColCount, 1);
        double total = 0;
        for (int c = 0; c < cols; ++c) total += grid.ColWidth(c);
        std::vector<double> xs{kMargin};
        for (int c = 0; c < cols; ++c)
            xs.push_back(xs.back() + (kPageWidth - 2 * kMargin) * grid.ColWidth(c) / total);

        SetFont(kTableFontSize, true);
        painter_.fillRect(QRectF(kMargin, y, kPageWidth - 2 * kMargin, kRowHeight),
                          QColor(230, 230, 230));
        for (int c = 0; c < cols; ++c)
            painter_.drawText(QRectF(xs[c] + 2, y, xs[c + 1] - xs[c] - 4, kRowHeight),
                              Qt::AlignLeft | Qt::AlignVCenter, Q(TrimmedCell(grid.Cell(c, 0))));
        y += kRowHeight;

        SetFont(kTableFontSize);
        // The cells are short; one that would not fit is cut at its column's edge.
        const QFontMetricsF metrics(painter_.font());
        const double baseline = (kRowHeight + metrics.ascent() - metrics.descent()) / 2;
        const QPen rule(QColor(225, 225, 225), 0.3);
        std::vector<QPointF> rules;
        tableGlyphs_.Clear();
        for (size_t i = from; i < to; ++i) {
            const int row = records_[i];
            // Red as in the grid: alcohol and traces alike.
            const bool red = summary_.RowResults[static_cast<size_t>(row)] != TestResult::None;
            for (int c = 0; c < cols; ++c) {
                QString cell = Q(TrimmedCell(grid.Cell(c, row)));
                const double room = xs[c + 1] - xs[c] - 4;
                const QPointF at(xs[c] + 2, y + baseline);
                if (!tableGlyphs_.Covers(cell)) {
                    painter_.setPen(red ? kOverdueColour : Qt::black);
                    painter_.drawText(at, metrics.elidedText(cell, Qt::ElideRight, room));
                    continue;
                }
                if (tableGlyphs_.Width(cell) > room)
                    cell = metrics.elidedText(cell, Qt::ElideRight, room);
                tableGlyphs_.Add(cell, at.x(), at.y(), red);
            }
            y += kRowHeight;
            rules.emplace_back(kMargin, y);
            rules.emplace_back(kPageWidth - kMargin, y);
        }
        tableGlyphs_.Draw(painter_, Qt::black, kOverdueColour);
        painter_.setPen(rule);
        painter_.drawLines(rules.data(), static_cast<int>(rules.size() / 2));
        painter_.setPen(Qt::black);
        Footer();
    }

    void Footer() {
        SetFont(8);
        painter_.setPen(Qt::black);
        const QString text =
            Q(FillFormat(T(kReportPage), {std::to_string(page_), std::to_string(pages_)}));
        painter_.drawText(QRectF(kMargin, kPageHeight - kMargin - kFooterHeight + 6,
                                 kPageWidth - 2 * kMargin, kFooterHeight),
                          Qt::AlignCenter, text);
    }

    QPainter painter_;
    QPdfWriter& writer_;
    const ReportContent& content_;
    const TextTable& texts_;
    ResultsSummary summary_;
    TableGlyphs tableGlyphs_;
    std::vector<int> records_;  // grid rows that hold a test
    int pages_ = 1;
    int page_ = 1;
};

}  // namespace

bool WritePdfReport(const std::string& fileName, const ReportContent& content,
                    const TextTable& texts, std::string& failure) {
    QByteArray pdf;
    // About 130 bytes a record once compressed: one allocation instead of many.
    pdf.reserve(64 * 1024 + static_cast<qsizetype>(content.Grid.RowCount()) * 160);
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        writer.setTitle(QStringLiteral("Brevalon test report ") + Q(content.Device.ModelSN));
        writer.setCreator(QStringLiteral("Brevalon Data Manager"));
        ReportPainter report(writer, content, texts);
        if (!report.Paint()) {
            failure = "the PDF could not be drawn";
            return false;
        }
    }
    const FileWriteResult written =
        WriteFileSafely(PathFromUtf8(fileName), std::string_view(pdf.constData(), pdf.size()));
    if (!written) {
        failure = written.Failure;
        return false;
    }
    return true;
}
