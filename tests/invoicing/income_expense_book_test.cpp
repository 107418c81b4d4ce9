/*
 * Tests the income and expense books end to end. It lists entries newest first with the
 * establishment's name, asks before deleting, checks and saves a typed entry, adds a collection's
 * income only when the control row allows it, and builds the listing query and report from typed
 * conditions. The BookTest fixture seeds one client, writes rows straight into a book's table with
 * add, and reads them back with list, which always calls reload before rows. The server test
 * stands apart: it needs a running database server and a relay it can silence or cut just before a
 * COMMIT.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "invoicing/income_expense_book.h"
#include "platform/database.h"
#include "platform/errors.h"
#include "support/listing_query.h"
#include "support/qt_print.h"
#include "support/server_thread_check.h"
#include "support/session_on_server.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::invoicing;

inline namespace income_expense_book_test {

struct BookTest : ::testing::Test {
    // Gives each test its own database, session and recorder of the messages shown to the user.
    test::TestEnv env;

    void SetUp() override
    {
        // Only rows whose Local is '00012' find a client, so only they show an establishment name;
        // any other code shows an empty name.
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00012', 'BAR DOCE')"));
    }
    // Writes the row with plain SQL rather than through BookEntry. An empty local is bound as a
    // null QVariant, so the column holds NULL rather than an empty text.
    void add(Book b, const QDate &fecha, const QString &concepto, double importe, const QString &local = {})
    {
        // The table name comes from bookTable and is spliced in with arg, while every value is
        // bound as a parameter.
        execute(env.db(), QStringLiteral("INSERT INTO %1 (Fecha, Concepto, Importe, Local) VALUES (:f, :c, :i, :l)").arg(bookTable(b)),
                {{":f", fecha}, {":c", concepto}, {":i", importe}, {":l", local.isEmpty() ? QVariant() : QVariant(local)}});
    }
    // A fresh IncomeExpenseBook on each call reads the table as it stands now. Each row becomes
    // "date concept amount name", so a row without a name ends in a space, as in "01/04/2026
    // DIETAS 7,00 ".
    QStringList list(Book b)
    {
        IncomeExpenseBook book(env.session());
        book.reload(b);
        QStringList out;
        for (const BookRow &r : book.rows(b))
            out << formatDate(r.fecha) + QLatin1Char(' ') + r.concepto + QLatin1Char(' ') + r.importe.toString() + QLatin1Char(' ')
                       + r.nomLocal;
        return out;
    }
};

} // namespace

// Three income rows are inserted out of date order and come back as May, April, March. Code 00099
// has no client and shows an empty name, and the expense row stays out of the income list.
TEST_F(BookTest, ListsNewestFirstWithTheEstablishmentsName)
{
    add(Book::Ingresos, QDate(2026, 3, 1), QStringLiteral("OTROS"), 10);
    add(Book::Ingresos, QDate(2026, 5, 1), QStringLiteral("RECAUDACIÓN"), 25.5, QStringLiteral("00012"));
    add(Book::Ingresos, QDate(2026, 4, 1), QStringLiteral("SIN CLIENTE CONOCIDO"), 1, QStringLiteral("00099"));
    add(Book::Gastos, QDate(2026, 4, 1), QStringLiteral("DIETAS"), 7);
    // 25.5 is shown with a decimal comma and two decimals, as "25,50".
    EXPECT_EQ(list(Book::Ingresos), (QStringList{"01/05/2026 RECAUDACIÓN 25,50 BAR DOCE", "01/04/2026 SIN CLIENTE CONOCIDO 1,00 ",
                                                 "01/03/2026 OTROS 10,00 "}));
    EXPECT_EQ(list(Book::Gastos), QStringList{"01/04/2026 DIETAS 7,00 "});
}

// Removing from an empty book returns false without putting any question to the user.
TEST_F(BookTest, DeletingAsksFirstAndAnEmptyListDeletesNothing)
{
    IncomeExpenseBook book(env.session());
    EXPECT_FALSE(book.remove(Book::Gastos, 0));
    EXPECT_EQ(env.msg().texts(), QStringList{}) << "nothing to ask about";

    add(Book::Gastos, QDate(2026, 4, 1), QStringLiteral("DIETAS"), 7);
    add(Book::Gastos, QDate(2026, 4, 2), QStringLiteral("GASTOS OFICINA"), 8);
    // rows stays empty until reload runs. The first row is the newest, the one dated 2 April.
    book.reload(Book::Gastos);
    const qlonglong newest = book.rows(Book::Gastos).front().id;
    // The scripted No is used by the first question only. The second remove asks again and
    // deletes, as the two recorded texts show.
    env.msg().answer(MsgResult::No);
    EXPECT_FALSE(book.remove(Book::Gastos, newest));
    // A declined removal leaves both rows in the book, with no reload needed.
    EXPECT_EQ(book.rows(Book::Gastos).size(), 2u);
    EXPECT_TRUE(book.remove(Book::Gastos, newest));
    EXPECT_EQ(list(Book::Gastos), QStringList{"01/04/2026 DIETAS 7,00 "});
    EXPECT_EQ(env.msg().texts(), (QStringList{"¿ Desea BORRAR el Gasto seleccionado ?", "¿ Desea BORRAR el Gasto seleccionado ?"}));
}

// An amount that does not parse makes save throw Abort, show the field's message and write
// nothing. A valid save returns the new ID, and a further save from the same entry updates that
// row.
TEST_F(BookTest, AnEntryRefusesAnAmountThatIsNoNumberAndKeepsItsRow)
{
    BookEntry entry(env.session(), Book::Gastos);
    entry.startNew();
    BookEntryInput in;
    in.fecha = QStringLiteral("02/04/2026");
    in.concepto = QStringLiteral("DIETAS");
    in.importe = QStringLiteral("12x");
    in.cliente = QStringLiteral("00012");
    EXPECT_THROW(entry.save(in), Abort);
    EXPECT_EQ(env.msg().last(), QStringLiteral("Importe: '12x' no es un número."));
    // No row exists, so the check ran before any insert.
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Gastos")).toInt(), 0);

    in.importe = QStringLiteral("12,50");
    const qlonglong id = entry.save(in);
    EXPECT_GT(id, 0);
    // Changed again from the same row, not a second one.
    in.importe = QStringLiteral("13");
    EXPECT_EQ(entry.save(in), id);
    // A second entry reads the row back from the table, so the checks see stored values and not
    // the input still held in memory.
    BookEntry again(env.session(), Book::Gastos);
    ASSERT_TRUE(again.startEdit(id));
    const BookEntryInput stored = again.current();
    EXPECT_EQ(stored.fecha, QStringLiteral("02/04/2026"));
    // The stored 13 comes back formatted for editing as "13,00".
    EXPECT_EQ(stored.importe, QStringLiteral("13,00"));
    EXPECT_EQ(stored.cliente, QStringLiteral("00012"));
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Gastos")).toInt(), 1);
}

// addCollectionIncome returns false and writes nothing until Perundal.IngresosConRecauda is 1. It
// then writes one Ingresos row: the concept with the establishment's name, observations with the
// date at midnight, the two amounts added (150 + 20 = 170) and the client code as Local.
TEST_F(BookTest, ASavedCollectionAddsItsIncomeOnlyWhenTheControlAsks)
{
    const CollectionIncome c{QDate(2026, 6, 9), QStringLiteral("00012"), Money::fromInt(150), Money::fromInt(20)};
    EXPECT_FALSE(addCollectionIncome(env.db(), c));
    // Sets the control flag, so the second call adds the income.
    execute(env.db(), QStringLiteral("UPDATE Perundal SET IngresosConRecauda = 1"));
    EXPECT_TRUE(addCollectionIncome(env.db(), c));
    SqlQuery q(env.db(), QStringLiteral("SELECT Fecha, Concepto, Observaciones, Importe, Local FROM Ingresos"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toDate(), QDate(2026, 6, 9));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("RECAUDACIÓN: BAR DOCE"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("RECAUDACIÓN DÍA: 09/06/2026 00:00:00"));
    EXPECT_EQ(Money::fromDb(q.value(3)), Money::fromInt(170));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("00012"));
    EXPECT_FALSE(q.next());
}

// Each condition is matched as typed. A concept holding double and single quotes matches exactly,
// the period includes its end date (10/02 is in and 11/02 is out), a client filters on Local, and
// a concept found in both books is read only from the chosen book.
TEST_F(BookTest, TheListingTakesItsConditionsAsTyped)
{
    const QString quoted = QStringLiteral("ALQUILER \"LOCAL\" O'NEILL");
    add(Book::Gastos, QDate(2026, 1, 10), quoted, 100, QStringLiteral("00012"));
    add(Book::Gastos, QDate(2026, 2, 10), quoted, 200);
    add(Book::Gastos, QDate(2026, 2, 11), QStringLiteral("DIETAS"), 5, QStringLiteral("00012"));
    add(Book::Ingresos, QDate(2026, 2, 12), QStringLiteral("DIETAS"), 9);
    // Each case lists the Importe column the query should return, in the order it returns them.
    const struct {
        const char *name;
        BookListingRequest r;
        QStringList importes;
    } cases[] = {
        {"a concept with quotes", test::with<BookListingRequest>([&](auto &r) { r.book = Book::Gastos; r.concepto = quoted; }),
         {"100", "200"}},
        {"a period", test::with<BookListingRequest>([](auto &r) { r.book = Book::Gastos; r.desde = "01/02/2026"; r.hasta = "10/02/2026"; }),
         {"200"}},
        {"a client", test::with<BookListingRequest>([](auto &r) { r.book = Book::Gastos; r.cliente = "00012"; }), {"100", "5"}},
        {"a concept of both books, read in the income book",
         test::with<BookListingRequest>([](auto &r) { r.book = Book::Ingresos; r.concepto = "DIETAS"; }), {"9"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(test::columnOf(env.db(), bookListingQuery(c.r), QStringLiteral("Importe")), c.importes) << c.name;
    // 31/02 is no real date, so building the query throws UserError before any query runs.
    EXPECT_THROW(bookListingQuery(test::with<BookListingRequest>([](auto &r) { r.desde = "31/02/2026"; })), UserError);

    // The same quoted-concept request, rendered as a report, should total 100 + 200 = 300,00 € and
    // repeat the concept after its label.
    TFLisModFinanciero listing(env.session(), test::with<BookListingRequest>([&](auto &r) {
        r.book = Book::Gastos;
        r.concepto = quoted;
    }));
    ASSERT_TRUE(listing.hasRows());
    const auto doc = report::render(listing.layout());
    // On failure the whole dump is printed, to show what was rendered instead.
    EXPECT_TRUE(doc->dump().contains(QStringLiteral("300,00 €"))) << qPrintable(doc->dump());
    EXPECT_TRUE(doc->dump().contains(QStringLiteral(" Concepto: ") + quoted));
}

// An entry saved on a server whose commit went unanswered, new or changed, and saved again with
// "Grabar" once the server answers (as typed, or typed again meanwhile): stored once, as last
// typed, whether the commit had arrived or not.
TEST(BookEntryOnServer, AnEntrySavedAgainAfterAnUnansweredCommitIsStoredOnce)
{
    // Skips rather than fails when no test server is running.
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    // world gives the main connection, its stored database and the relay that carries its
    // statements.
    test::SessionOnServer world;
    Database &stored = world.main->stored();
    // Eight rounds: a new or a changed entry, the commit reaching the server or not, and the
    // concept kept or typed again before the retry.
    for (const bool isNew : {true, false})
        for (const bool arrived : {true, false})
            for (const char *typedSince : {"", "VENTA BIS"}) {
                SCOPED_TRACE(std::string(isNew ? "new" : "changed") + (arrived ? ", the commit arrived" : ", the commit lost") + ", " + typedSince);
                // The table is emptied each round, so the single-row check below belongs to this
                // round alone.
                execute(stored, QStringLiteral("DELETE FROM Ingresos"));
                BookEntry entry(world.env.session(), Book::Ingresos);
                qlonglong id = 0;
                if (isNew) {
                    entry.startNew();
                } else {
                    execute(stored, QStringLiteral("INSERT INTO Ingresos (Fecha, Concepto, Importe) VALUES ('2026-12-01', 'ANTES', 5)"));
                    // The row just inserted has the highest ID, and the entry is put into edit on
                    // it.
                    id = scalar(stored, QStringLiteral("SELECT MAX(ID) FROM Ingresos")).toLongLong();
                    ASSERT_TRUE(entry.startEdit(id));
                }
                BookEntryInput in;
                in.fecha = QStringLiteral("01/12/2026");
                in.concepto = QStringLiteral("VENTA");
                in.importe = QStringLiteral("100");
                {
                    bool played = false;
                    // The hook runs before each COMMIT is sent. std::exchange lets it act only at
                    // the first one, so the retry's commit goes through. dropAnswers lets the
                    // commit reach the server and loses its reply, while cut stops it on the way.
                    test::BeforeServerStatement atCommit("COMMIT", [&] {
                        if (!std::exchange(played, true))
                            arrived ? world.main->relay->dropAnswers() : world.main->relay->cut();
                    });
                    // Either way the client cannot tell whether the commit took effect. Closing
                    // the scope removes the hook before the retry.
                    EXPECT_THROW(entry.save(in), SaveOutcomeUnknown);
                }
                world.main->relay->resume();
                // Lets queued events run, as they would before the user's next action.
                QCoreApplication::processEvents();   // the next action
                if (*typedSince)
                    in.concepto = QString::fromLatin1(typedSince);
                qlonglong saved = 0;
                // A UserError on the retry is reported as a failure, and the checks on the stored
                // rows still run.
                try {
                    saved = entry.save(in);
                } catch (const UserError &e) {
                    ADD_FAILURE() << "saving again: " << e.message().toStdString();
                }
                const QString expected = *typedSince ? QString::fromLatin1(typedSince) : QStringLiteral("VENTA");
                // Exactly one row with the last typed concept: the retry neither inserted a second
                // row nor lost the change.
                EXPECT_EQ(columnTexts(stored, QStringLiteral("SELECT CONCAT_WS(' ', Concepto, Importe) FROM Ingresos")),
                          QStringList{expected + QStringLiteral(" 100")});
                // save returns the ID of the stored row, and a changed entry keeps the ID it was
                // opened on.
                EXPECT_EQ(saved, scalar(stored, QStringLiteral("SELECT ID FROM Ingresos")).toLongLong());
                if (!isNew) {
                    EXPECT_EQ(saved, id);
                }
            }
}
