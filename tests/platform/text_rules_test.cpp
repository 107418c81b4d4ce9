#include <gtest/gtest.h>

#include "platform/text_rules.h"
#include "support/qt_print.h"

using namespace ravelmon;

// What a one-line box stores and a fixed-width record writes of a text holding line ends, tabs
// and other control characters.
TEST(OneLineText, LineEndsTabsAndControlsBecomeSpacesAndAClosingLineEndGoes)
{
    const struct {
        const char16_t *in;
        const char16_t *out;
    } cases[] = {
        {u"BAR PEPE\r\nSEGUNDA\tX", u"BAR PEPE SEGUNDA X"},   // CR LF is one line end
        {u"BAR PEPE\r\n", u"BAR PEPE"},                       // a copied cell's closing line end
        {u"BAR\n\n", u"BAR"},
        {u"\r\n", u""},
        {u"A\nB\rC\r\n\r\nD", u"A B C  D"},
        {u"A\x1b\x7f\x85\x0b" u"B", u"A    B"},                // ESC, DEL, C1, vertical tab
        {u"L1\u2028L2\u2029", u"L1 L2"},                      // Unicode line and paragraph ends
        {u"\tSANGRADO", u" SANGRADO"},
        {u"Bar d\u00b4Al\u00ed \u00d1U \u20ac", u"Bar d\u00b4Al\u00ed \u00d1U \u20ac"},   // text as it was
    };
    for (const auto &c : cases) {
        const QString in = QString::fromUtf16(c.in);
        EXPECT_EQ(oneLineText(in), QString::fromUtf16(c.out)) << in.toStdString();
        EXPECT_LE(oneLineText(in).size(), in.size());
    }
}

// What a notes box keeps of a paste: its lines and tabs; a word processor's line and page breaks,
// the next-line character and the Unicode line ends as line ends; any other control character
// as a space. Character for character, so a cursor stays where it was.
TEST(NotesText, LineBreaksBecomeLineEndsAndOtherControlsSpaces)
{
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("uno\r\ndos\ttres\n"), QStringLiteral("uno\r\ndos\ttres\n")},   // lines and tabs as they are
        {QStringLiteral("uno\u000bdos\u000ctres\u0085cuatro"), QStringLiteral("uno\ndos\ntres\ncuatro")},
        {QStringLiteral("L1\u2028L2\u2029"), QStringLiteral("L1\nL2\n")},
        {QStringLiteral("celda\u0007 guion\u001f esc\u001b[2J del\u007f c1\u009b"), QStringLiteral("celda  guion  esc [2J del  c1 ")},
        {QStringLiteral("A\u0000B"), QStringLiteral("A B")},
        {QStringLiteral("Bar d\u00b4Al\u00ed \u00d1U \u20ac"), QStringLiteral("Bar d\u00b4Al\u00ed \u00d1U \u20ac")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(notesText(c.in), c.out) << c.in.toStdString();
        EXPECT_EQ(notesText(c.in).size(), c.in.size());
    }
}
