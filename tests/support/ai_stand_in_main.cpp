// Serves the AI stand-in on 127.0.0.1 for running the application against it:
//   vorlin-ai-stand-in [--key <key>]
// Prints the base URL (for VORLIN_AI_BASE_URL) and the key it accepts, then serves until stopped.
// Extractions answer with a small sample resume; drafts stream a short sample resume piece by piece.

#include "ai_stand_in.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QTextStream>

namespace {

QJsonObject sampleResume() {
    return QJsonObject{
        {QStringLiteral("profile"),
         QJsonObject{
             {QStringLiteral("full_name"), QStringLiteral("Alex Morgan")},
             {QStringLiteral("phone"), QStringLiteral("+1 555 0100")},
             {QStringLiteral("location"), QStringLiteral("Portland, OR")},
             {QStringLiteral("summary"), QStringLiteral("Backend engineer who ships reliable services.")},
             {QStringLiteral("target_roles"), QJsonArray{QStringLiteral("Staff Engineer")}}}},
        {QStringLiteral("jobs"),
         QJsonArray{QJsonObject{
             {QStringLiteral("company"), QStringLiteral("Acme")},
             {QStringLiteral("title"), QStringLiteral("Senior Engineer")},
             {QStringLiteral("start_date"), QStringLiteral("2019-03")},
             {QStringLiteral("is_current"), true},
             {QStringLiteral("achievements"), QJsonArray{QStringLiteral("Cut p99 latency by 40%")}}}}},
        {QStringLiteral("skills"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Go")},
                                {QStringLiteral("category"), QStringLiteral("Languages")}}}},
        {QStringLiteral("education"),
         QJsonArray{QJsonObject{{QStringLiteral("institution"), QStringLiteral("State University")},
                                {QStringLiteral("degree"), QStringLiteral("BSc")},
                                {QStringLiteral("end_year"), 2014}}}},
    };
}

QStringList sampleDraft() {
    const QString text = QStringLiteral(
        "# Alex Morgan\n\nStaff Engineer · Portland, OR\n\n## Summary\n\nBackend engineer with ten years of "
        "building reliable services, matching the role's focus on scale.\n\n## Experience\n\n### Senior "
        "Engineer — Acme\n\n- Cut p99 latency by 40%\n- Led the move to event-driven billing\n\n## Skills\n\n"
        "Go, PostgreSQL, Kubernetes\n");
    QStringList pieces;
    for (qsizetype at = 0; at < text.size(); at += 12)
        pieces << text.mid(at, 12);
    return pieces;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A local stand-in for the AI service."));
    parser.addHelpOption();
    const QCommandLineOption keyOption(QStringLiteral("key"), QStringLiteral("The API key to accept."),
                                       QStringLiteral("key"), AiStandIn::defaultKey);
    parser.addOption(keyOption);
    parser.process(app);

    AiStandIn standIn(parser.value(keyOption));
    standIn.toolInput = sampleResume();
    standIn.stream = {.events = AiStandIn::draft(sampleDraft()), .chunkSize = 64, .delayMs = 40};
    QTextStream out(stdout);
    out << "VORLIN_AI_BASE_URL=" << standIn.url() << "\nkey: " << standIn.apiKey << '\n';
    out.flush();
    return app.exec();
}
