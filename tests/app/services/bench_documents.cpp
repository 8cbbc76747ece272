// Benchmark, not a test: DOCX text, web-page text and the resume PDF, each beside the command-line tool
// that does the same job on the same file (the floor), with their ratio. Installs the tools when they are
// missing (docx2txt, html2text, cmark, weasyprint). Run: build/tests/app/services/bench_documents

#include "docx_fixture.h"
#include "resume_sample.h"

#include "services/docx_text.h"
#include "services/resume_pdf.h"
#include "services/url_text.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace vorlin;

namespace {

constexpr int kRounds = 7;

double medianMs(const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double commandMs(const QString& shellCommand) {
    return medianMs([&] {
        QProcess process;
        process.start(QStringLiteral("sh"), {QStringLiteral("-c"), shellCommand});
        process.waitForFinished(-1);
        if (process.exitCode() != 0)
            std::fprintf(stderr, "failed: %s\n%s\n", qPrintable(shellCommand),
                         process.readAllStandardError().constData());
    });
}

void installTools() {
    QStringList missing;
    for (const char* tool : {"docx2txt", "html2text", "cmark", "weasyprint"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            missing << QString::fromLatin1(tool);
    if (missing.isEmpty())
        return;
    std::printf("installing %s\n", qPrintable(missing.join(QLatin1Char(' '))));
    QProcess::execute(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("$( [ \"$(id -u)\" -eq 0 ] || echo sudo ) env "
                                              "DEBIAN_FRONTEND=noninteractive apt-get install -y -q "
                                              "--no-install-recommends %1")
                                   .arg(missing.join(QLatin1Char(' ')))});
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

void report(const char* what, double ms, const char* floorName, double floorMs, const char* target) {
    std::printf("%-34s %9.2f ms   %-28s %9.2f ms   ratio %.3f   (target %s)\n", what, ms, floorName, floorMs,
                ms / floorMs, target);
}

bool save(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installTools();
    QTemporaryDir dir;
    QRandomGenerator random(42);

    // About 50 pages of about 500 words each.
    const QByteArray fiftyPages = docxOf(50 * 12, 42, random);
    // Text only, grown until the file itself is 4 MB.
    QByteArray fourMb;
    for (int paragraphs = 20000; fourMb.size() < 4 * 1024 * 1024; paragraphs = paragraphs * 3 / 2)
        fourMb = docxOf(paragraphs, 60, random);
    const QByteArray page = pageOf(1024 * 1024, random);
    const QString resume = threePageResumeMarkdown();
    const QString a = dir.filePath(QStringLiteral("fifty.docx")),
                  b = dir.filePath(QStringLiteral("four.docx"));
    const QString h = dir.filePath(QStringLiteral("page.html")),
                  m = dir.filePath(QStringLiteral("resume.md"));
    if (!save(a, fiftyPages) || !save(b, fourMb) || !save(h, page) || !save(m, resume.toUtf8()))
        return 1;
    std::printf("files: 50-page DOCX %lld KB, text DOCX %lld KB, page %lld KB\n",
                qlonglong(fiftyPages.size() / 1024), qlonglong(fourMb.size() / 1024),
                qlonglong(page.size() / 1024));

    report("DOCX text, 50 pages", medianMs([&] { extractDocxText(fiftyPages); }), "docx2txt",
           commandMs("docx2txt < " + a + " > /dev/null"), "<= 1.0");
    report("DOCX text, 4 MB text only", medianMs([&] { extractDocxText(fourMb); }), "docx2txt",
           commandMs("docx2txt < " + b + " > /dev/null"), "<= 1.0");
    report("web text, 1 MB page",
           medianMs([&] { htmlVisibleText(decodeHtmlBody(page, "text/html").toUtf8()); }), "html2text",
           commandMs("html2text " + h + " > /dev/null"), "<= 1.0");

    qsizetype pdfBytes = 0;
    int pages = 0;
    const double pdfMs = medianMs([&] {
        const ResumePdf pdf = buildResumePdf(resume, QStringLiteral("Jane Doe"));
        pdfBytes = pdf.bytes.size();
        pages = pdf.pageCount;
    });
    report("resume PDF", pdfMs, "cmark | weasyprint",
           commandMs("cmark " + m + " | weasyprint - " + dir.filePath(QStringLiteral("w.pdf"))),
           "< 150 ms, <= 0.25");
    std::printf("resume PDF: %d pages, %lld KB (target < 200 KB)\n", pages, qlonglong(pdfBytes / 1024));
    return 0;
}
