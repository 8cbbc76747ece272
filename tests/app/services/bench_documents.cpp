// Benchmark, not a test: DOCX text, web-page text and the resume PDF, each beside a floor in the same
// process, the two timed in turn (interleaved) and their medians compared: for DOCX, inflating the same
// document part and reading it with QXmlStreamReader, every token discarded; for the web page, the HTML
// parser alone on the same bytes; for the PDF, a QTextDocument of the same Markdown printed by QPdfWriter.
// Run: build/tests/app/services/bench_documents

#include "docx_fixture.h"
#include "resume_sample.h"

#include "services/docx_text.h"
#include "services/resume_pdf.h"
#include "services/url_text.h"

#include "core/lazy_library.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPageSize>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTextDocument>
#include <QXmlStreamReader>

#include <gumbo.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <tuple>
#include <vector>

using namespace vorlin;

namespace {

constexpr int kRounds = 7;

double medianMs(const std::function<void()>& work, int rounds = kRounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Times `work` and `floor` in turn, `kRounds` times each, and gives their medians.
std::pair<double, double> interleaved(const std::function<void()>& work, const std::function<void()>& floor) {
    std::vector<double> times, floors;
    for (int i = 0; i < kRounds; ++i) {
        times.push_back(medianMs(work, 1));
        floors.push_back(medianMs(floor, 1));
    }
    std::sort(times.begin(), times.end());
    std::sort(floors.begin(), floors.end());
    return {times[times.size() / 2], floors[floors.size() / 2]};
}

// The floor for DOCX: the document part inflated and parsed, nothing kept.
void inflateAndParse(const QByteArray& docx) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(docx.constData(), zip_uint64_t(docx.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        zip_source_free(source);
        std::fprintf(stderr, "cannot open the DOCX\n");
        return;
    }
    zip_stat_t stat;
    zip_file_t* file = nullptr;
    if (zip_stat(archive, "word/document.xml", 0, &stat) == 0)
        file = zip_fopen(archive, "word/document.xml", 0);
    if (file) {
        QByteArray xml(qsizetype(stat.size), Qt::Uninitialized);
        zip_fread(file, xml.data(), stat.size);
        zip_fclose(file);
        QXmlStreamReader reader(xml);
        while (!reader.atEnd())
            reader.readNext();
    }
    zip_close(archive);
    zip_error_fini(&error);
}

struct Gumbo {
    LazyLibrary& library;
    VORLIN_LAZY_FUNCTION(gumbo_parse_with_options);
    VORLIN_LAZY_FUNCTION(gumbo_destroy_output);
    const GumboOptions* options = static_cast<const GumboOptions*>(library.resolve("kGumboDefaultOptions"));
};

// The floor for the web page: the HTML parser that the reader uses, alone.
void parseHtml(const QByteArray& html) {
    const Gumbo& gumbo = lazyFunctions<Gumbo>(VORLIN_GUMBO_SONAME);
    GumboOutput* output =
        gumbo.gumbo_parse_with_options(gumbo.options, html.constData(), size_t(html.size()));
    gumbo.gumbo_destroy_output(gumbo.options, output);
}

// The floor for the PDF: Qt's own Markdown document, printed.
void qtDocumentPdf(const QString& markdown) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(48, 48, 48, 48), QPageLayout::Point);
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("Noto Sans"), 10));
    document.setMarkdown(markdown);
    document.print(&writer);
}

QString words(int count, QRandomGenerator& random) {
    static const QStringList vocabulary =
        QStringLiteral(
            "the team built a service that handled requests across regions with care and measured "
            "latency throughput budget design review customer platform migration database cache queue "
            "Zoë résumé naïve “quoted” • bullet")
            .split(QLatin1Char(' '));
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << vocabulary[int(random.bounded(vocabulary.size()))];
    return out.join(QLatin1Char(' '));
}

QByteArray escaped(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

// A DOCX of `paragraphs` paragraphs, each of a few runs with formatting, as a word processor writes them.
QByteArray docxOf(int paragraphs, int wordsPerParagraph, QRandomGenerator& random) {
    QByteArray body;
    for (int p = 0; p < paragraphs; ++p) {
        body += "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr>";
        for (int r = 0; r < 3; ++r)
            body += "<w:r><w:rPr><w:rFonts w:ascii=\"Calibri\"/><w:sz w:val=\"22\"/></w:rPr>"
                    "<w:t xml:space=\"preserve\">" +
                    escaped(words(wordsPerParagraph / 3, random) + QLatin1Char(' ')) + "</w:t></w:r>";
        body += "</w:p>";
    }
    return makeDocx(wordDocument(body));
}

QByteArray pageOf(qsizetype bytes, QRandomGenerator& random) {
    QByteArray html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Job</title>"
        "<style>body{font:14px sans-serif}</style><script>var tracking = {};</script></head><body>";
    while (html.size() < bytes)
        html += "<div class=\"section\"><h2>" + escaped(words(4, random)) + "</h2><p>" +
                escaped(words(60, random)) + " <a href=\"/x\">" + escaped(words(3, random)) +
                "</a></p><ul><li>" + escaped(words(12, random)) + "</li></ul></div>\n";
    return html + "</body></html>";
}

void report(const char* what, double ms, const char* floorName, double floorMs) {
    std::printf("%-28s %9.2f ms   %-28s %9.2f ms   ratio %.3f\n", what, ms, floorName, floorMs, ms / floorMs);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QRandomGenerator random(42);

    // About 50 pages of about 500 words each.
    const QByteArray fiftyPages = docxOf(50 * 12, 42, random);
    // Text only, just under the 1 MB of text that the reader takes.
    const QByteArray textOnly = docxOf(2400, 60, random);
    const QByteArray page = pageOf(1024 * 1024, random);
    const QString resume = threePageResumeMarkdown();
    std::printf("files: 50-page DOCX %lld KB, text DOCX %lld KB, page %lld KB\n",
                qlonglong(fiftyPages.size() / 1024), qlonglong(textOnly.size() / 1024),
                qlonglong(page.size() / 1024));

    auto [ms, floorMs] =
        interleaved([&] { extractDocxText(fiftyPages); }, [&] { inflateAndParse(fiftyPages); });
    report("DOCX text, 50 pages", ms, "inflate + QXmlStreamReader", floorMs);
    std::tie(ms, floorMs) =
        interleaved([&] { extractDocxText(textOnly); }, [&] { inflateAndParse(textOnly); });
    report("DOCX text, 1 MB of text only", ms, "inflate + QXmlStreamReader", floorMs);
    std::tie(ms, floorMs) = interleaved([&] { htmlVisibleText(decodeHtmlBody(page, "text/html").toUtf8()); },
                                        [&] { parseHtml(page); });
    report("web text, 1 MB page", ms, "the HTML parser alone", floorMs);

    qsizetype pdfBytes = 0;
    int pages = 0;
    std::tie(ms, floorMs) = interleaved(
        [&] {
            const ResumePdf pdf = buildResumePdf(resume, QStringLiteral("Jane Doe"));
            pdfBytes = pdf.bytes.size();
            pages = pdf.pageCount;
        },
        [&] { qtDocumentPdf(resume); });
    report("resume PDF (< 150 ms)", ms, "QTextDocument -> QPdfWriter", floorMs);
    std::printf("resume PDF: %d pages, %lld KB (target < 200 KB)\n", pages, qlonglong(pdfBytes / 1024));
    return 0;
}
