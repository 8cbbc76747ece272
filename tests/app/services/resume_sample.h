/*
 * Builds a Markdown resume as a single string: a name heading, two contact lines, a summary using
 * italic, bold and bold-italic, nine job sections of six bullets each (54 bullets) and an
 * education section ending in "The end.", so a test can see that the last line is still there.
 */
#pragma once

#include <QString>

// A resume in the shape the drafting prompt asks for, long enough for three Letter pages.
inline QString threePageResumeMarkdown() {
    QString md =
        QStringLiteral("# Jane Doe\n"
                       "jane@example.com | 555-0100\n"
                       "Berlin, Germany | linkedin.com/in/jane\n\n"
                       "## Summary\n\n"
                       "Engineer with *ten years* of **distributed systems** work and ***rare*** focus.\n\n"
                       "## Experience\n\n");
    for (int job = 1; job <= 9; ++job) {
        md += QStringLiteral("### Role %1 at Company %1\n\n").arg(job);
        for (int bullet = 1; bullet <= 6; ++bullet)
            md += QStringLiteral(
                      "- Job %1 result %2: shipped a service that handled many requests a second and "
                      "cut the cost of running it by a third.\n")
                      .arg(job)
                      .arg(bullet);
        // A blank line ends each job's list before the next heading.
        md += QLatin1Char('\n');
    }
    md += QStringLiteral("## Education\n\nBSc Computer Science, Example University\n\nThe end.\n");
    return md;
}
