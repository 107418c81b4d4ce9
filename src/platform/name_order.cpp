/*
 * Rewrites an SQL statement so that each place where SQLite would order the values of a name
 * column gets " COLLATE <collation>" written after it, and leaves all other text as it was.
 * withNameCollation first hands back any statement that lacks the words ORDER, GROUP, MIN and MAX.
 * Otherwise a Rewriter tokenizes the statement and nests the tokens into one item list per
 * parenthesised group. statement, query, core and sources then walk those lists, building scopes
 * of tables and sub-query results. orderTerm, groupTerm and walk resolve each candidate term to a
 * Kind through those scopes and record the offset where a name-column term ends. run then sorts
 * the offsets, drops duplicates and splices the clause in at each one.
 */
#include "name_order.h"

#include <QHash>
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "schema.h"

namespace ravelmon {

// Named rather than anonymous: a unity batch of this library never meets these names twice.
namespace name_order {

// Word is a bare word, keyword or name; Quoted is a delimited identifier; String is a
// single-quoted literal; Param is a bound parameter. Open, Close, Comma and Dot are those
// punctuation characters, and Op is any other single character.
enum class Tk { Word, Quoted, String, Number, Param, Open, Close, Comma, Dot, Op };

struct Token {
    Tk kind;
    // Character offsets into the statement, with end one past the last character; a token's end is
    // where a COLLATE clause gets spliced in.
    qsizetype begin, end;   // where it stands in the statement
    QString ident;          // a word, or a quoted name without its quotes
};

// Drops whitespace and both comment forms. An unterminated comment, string or quoted name runs to
// the end of the statement instead of failing.
std::vector<Token> tokenize(const QString &s)
{
    std::vector<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        const qsizetype b = i;
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            while (i < n && s[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype e = s.indexOf(QLatin1String("*/"), i + 2);
            i = e < 0 ? n : e + 2;
        } else if (c == u'\'') {
            for (++i; i < n; ++i) {
                if (s[i] != u'\'')
                    continue;
                // A doubled quote inside a string is an escaped quote, not its end, so 'it''s'
                // stays one String token.
                if (i + 1 < n && s[i + 1] == u'\'') {
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            out.push_back({Tk::String, b, i, {}});
        } else if (c == u'"' || c == u'`' || c == u'[') {
            // Double quotes and backticks close with the same character and escape it by doubling,
            // so "a""b" gives the ident a"b; brackets close with ] and have no escape.
            const QChar close = c == u'[' ? QChar(u']') : c;
            QString id;
            for (++i; i < n; ++i) {
                if (s[i] != close) {
                    id += s[i];
                } else if (close != u']' && i + 1 < n && s[i + 1] == close) {
                    id += close;
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            out.push_back({Tk::Quoted, b, i, id});
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            // A number runs on through letters, digits and dots, and through a sign right after e
            // or E, so 1.5e-3 and 0x1F each stay one token.
            for (++i; i < n; ++i) {
                const QChar d = s[i];
                const bool exponentSign = (d == u'+' || d == u'-') && (s[i - 1] == u'e' || s[i - 1] == u'E');
                if (!d.isLetterOrNumber() && d != u'.' && !exponentSign)
                    break;
            }
            out.push_back({Tk::Number, b, i, s.mid(b, i - b)});
        } else if (c.isLetter() || c == u'_') {
            // $ may appear inside a word, but at the start it begins a parameter instead.
            while (i < n && (s[i].isLetterOrNumber() || s[i] == u'_' || s[i] == u'$'))
                ++i;
            out.push_back({Tk::Word, b, i, s.mid(b, i - b)});
        } else if (c == u':' || c == u'@' || c == u'$' || c == u'?') {
            // The parameter's name is not kept, since a parameter never names a column.
            for (++i; i < n && (s[i].isLetterOrNumber() || s[i] == u'_');)
                ++i;
            out.push_back({Tk::Param, b, i, {}});
        } else {
            ++i;
            // Every other character is a token of its own, so || becomes two Op tokens.
            const Tk k = c == u'(' ? Tk::Open : c == u')' ? Tk::Close : c == u',' ? Tk::Comma : c == u'.' ? Tk::Dot : Tk::Op;
            out.push_back({k, b, i, {}});
        }
    }
    return out;
}

// Words that never name a column or a table where this file looks for one.
bool isKeyword(const QString &w)
{
    static const QStringList words = {
        QStringLiteral("SELECT"), QStringLiteral("FROM"), QStringLiteral("WHERE"), QStringLiteral("GROUP"), QStringLiteral("BY"),
        QStringLiteral("HAVING"), QStringLiteral("ORDER"), QStringLiteral("LIMIT"), QStringLiteral("OFFSET"), QStringLiteral("UNION"),
        QStringLiteral("ALL"), QStringLiteral("EXCEPT"), QStringLiteral("INTERSECT"), QStringLiteral("DISTINCT"), QStringLiteral("AS"),
        QStringLiteral("ON"), QStringLiteral("USING"), QStringLiteral("JOIN"), QStringLiteral("LEFT"), QStringLiteral("RIGHT"),
        QStringLiteral("INNER"), QStringLiteral("OUTER"), QStringLiteral("CROSS"), QStringLiteral("NATURAL"), QStringLiteral("FULL"),
        QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT"), QStringLiteral("IN"), QStringLiteral("IS"),
        QStringLiteral("NULL"), QStringLiteral("LIKE"), QStringLiteral("GLOB"), QStringLiteral("BETWEEN"), QStringLiteral("CASE"),
        QStringLiteral("WHEN"), QStringLiteral("THEN"), QStringLiteral("ELSE"), QStringLiteral("END"), QStringLiteral("EXISTS"),
        QStringLiteral("COLLATE"), QStringLiteral("ASC"), QStringLiteral("DESC"), QStringLiteral("NULLS"), QStringLiteral("WINDOW"),
        QStringLiteral("OVER"), QStringLiteral("CAST"), QStringLiteral("ESCAPE"), QStringLiteral("TRUE"), QStringLiteral("FALSE"),
        QStringLiteral("CURRENT_DATE"), QStringLiteral("CURRENT_TIME"), QStringLiteral("CURRENT_TIMESTAMP"), QStringLiteral("INSERT"),
        QStringLiteral("INTO"), QStringLiteral("VALUES"), QStringLiteral("UPDATE"), QStringLiteral("SET"), QStringLiteral("DELETE"),
        QStringLiteral("REPLACE"), QStringLiteral("WITH"), QStringLiteral("RECURSIVE"), QStringLiteral("INDEXED"),
    };
    // Case is ignored, so order and Order count as keywords too.
    return words.contains(w, Qt::CaseInsensitive);
}

bool same(const QString &a, const QString &b)
{
    // All table, alias and column matching in this file goes through here and ignores case.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// What a column reference stands for, as far as the collation goes.
enum class Kind { Absent, Other, Code, Name };

struct Query;

// A table or sub-query in scope. def is set when the schema declares the table, derived when the
// name is a sub-query or a WITH table. Neither is set for an undeclared table, which then still
// answers qualified references.
struct Source {
    QString alias;   // as written, else the table's name
    QString table;
    const TableDef *def = nullptr;
    std::shared_ptr<const Query> derived;   // a sub-query in FROM, or a WITH table
};

struct Scope {
    std::vector<Source> sources;
    // resolve follows outer outward, innermost scope first.
    const Scope *outer = nullptr;   // a correlated sub-query sees the statement around it
};

// alias is the explicit or implicit alias. bareName is filled only when the column is a plain
// column reference, and kind stays Other for any expression.
struct ResultColumn {
    QString alias, bareName;
    Kind kind = Kind::Other;
};

// What a sub-query hands out: its columns (those of its first SELECT in a compound one).
struct Query {
    std::vector<ResultColumn> columns;
    QStringList stars;   // "" for "*", else the qualifier of "t.*"
    std::vector<Source> sources;
    Kind outputKind(const QString &name) const;
};

// Finds what a column reference means among one scope's sources. For example, "t.name" with t
// declared and name a name column gives Name; "x.name" with x undeclared gives Other; an
// unqualified name that no source has gives Absent.
Kind kindIn(const std::vector<Source> &sources, const QString &qualifier, const QString &name)
{
    for (const Source &s : sources) {
        if (!qualifier.isEmpty() && !same(s.alias, qualifier) && !same(s.table, qualifier))
            continue;
        Kind k = Kind::Absent;
        if (s.def) {
            const Column *c = s.def->column(name);
            k = !c ? Kind::Absent : c->isText() && c->kind == TextKind::Name ? Kind::Name : Kind::Code;
        } else if (s.derived) {
            k = s.derived->outputKind(name);
        } else if (!qualifier.isEmpty()) {
            k = Kind::Other;   // a table the schema does not declare
        }
        // For a qualified reference the first source matching the qualifier decides, and a missing
        // column there counts as Other. An unqualified one moves on to the next source until some
        // source has the column.
        if (k != Kind::Absent || !qualifier.isEmpty())
            return k == Kind::Absent ? Kind::Other : k;
    }
    return Kind::Absent;
}

Kind Query::outputKind(const QString &name) const
{
    // Output names are matched before any star expansion, so an alias hides a same-named column
    // reached through *. A star's qualifier ("" for a bare *) is then looked up among the
    // sub-query's own sources.
    for (const ResultColumn &c : columns)
        if (same(c.alias.isEmpty() ? c.bareName : c.alias, name))
            return c.kind;
    for (const QString &q : stars)
        if (const Kind k = kindIn(sources, q, name); k != Kind::Absent)
            return k;
    return Kind::Absent;
}

Kind resolve(const Scope *scope, const QString &qualifier, const QString &name)
{
    // The innermost scope answers first, so a column of a sub-query's own tables hides a
    // same-named column outside it. A name found nowhere becomes Other, which never takes a
    // collation.
    for (; scope; scope = scope->outer)
        if (const Kind k = kindIn(scope->sources, qualifier, name); k != Kind::Absent)
            return k;
    return Kind::Other;
}

struct Item {
    // Exactly one of token and group is non-negative: an index into tokens_ or into groups_.
    int token = -1;   // one of the two
    int group = -1;   // a parenthesised group
};

struct Span {
    int group = 0;
    // Half-open range [from, to) of items in the item list of group.
    int from = 0, to = 0;
    bool empty() const { return from >= to; }
};

struct ColumnRef {
    QString qualifier, name;
    qsizetype end = 0;   // where the reference ends in the statement
};

class Rewriter {
public:
    // The statement is held by reference and must outlive run. The constructor builds groups_:
    // group 0 is the whole statement, and each "(" opens a new group listed as one item in its
    // parent. This lets clause keywords be found only at their own nesting level.
    Rewriter(const QString &sql, const Schema &schema) : sql_(sql), schema_(schema), tokens_(tokenize(sql))
    {
        groups_.emplace_back();
        std::vector<int> open{0};
        for (int i = 0; i < int(tokens_.size()); ++i) {
            // Parentheses themselves are not stored as items; only their groups are.
            if (tokens_[size_t(i)].kind == Tk::Open) {
                groups_.emplace_back();
                const int g = int(groups_.size()) - 1;
                groups_[size_t(open.back())].push_back({-1, g});
                open.push_back(g);
            } else if (tokens_[size_t(i)].kind == Tk::Close) {
                // A stray ")" at top level is ignored. An unclosed "(" keeps the rest of the
                // statement inside its group.
                if (open.size() > 1)
                    open.pop_back();
            } else {
                groups_[size_t(open.back())].push_back({i, -1});
            }
        }
    }

    QString run(const QString &collation)
    {
        // statement only records offsets in inserts_; the text is assembled afterwards in one
        // pass.
        statement();
        if (inserts_.empty())
            return sql_;
        // Sorting lets the output be built left to right. Removing duplicates means a place
        // reached twice still gets one clause.
        std::sort(inserts_.begin(), inserts_.end());
        inserts_.erase(std::unique(inserts_.begin(), inserts_.end()), inserts_.end());
        const QString clause = QStringLiteral(" COLLATE ") + collation;
        QString out;
        out.reserve(sql_.size() + qsizetype(inserts_.size()) * clause.size());
        qsizetype at = 0;
        // Example: "SELECT a FROM t ORDER BY name" with an offset right after "name" and collation
        // X becomes "SELECT a FROM t ORDER BY name COLLATE X".
        for (const qsizetype p : inserts_) {
            out += QStringView(sql_).mid(at, p - at);
            out += clause;
            at = p;
        }
        out += QStringView(sql_).mid(at);
        return out;
    }

private:
    const QString &sql_;
    const Schema &schema_;
    std::vector<Token> tokens_;
    std::vector<std::vector<Item>> groups_;
    std::vector<qsizetype> inserts_;
    // Keyed by lower-cased name and filled as WITH clauses are read. Entries stay for the rest of
    // the statement, so any later FROM clause sees them.
    QHash<QString, std::shared_ptr<const Query>> withTables_;

    const Item &at(const Span &s, int i) const { return groups_[size_t(s.group)][size_t(i)]; }
    Span whole(int group) const { return {group, 0, int(groups_[size_t(group)].size())}; }
    const Token *token(const Span &s, int i) const
    {
        // token returns null outside the span or on a group item, so callers may probe past either
        // end without checking.
        if (i < s.from || i >= s.to)
            return nullptr;
        const Item &it = at(s, i);
        return it.token >= 0 ? &tokens_[size_t(it.token)] : nullptr;
    }
    bool isWord(const Span &s, int i, const char *w) const
    {
        const Token *t = token(s, i);
        return t && t->kind == Tk::Word && same(t->ident, QLatin1String(w));
    }
    bool isIdent(const Span &s, int i) const
    {
        const Token *t = token(s, i);
        return t && (t->kind == Tk::Quoted || (t->kind == Tk::Word && !isKeyword(t->ident)));
    }
    bool isKind(const Span &s, int i, Tk k) const
    {
        const Token *t = token(s, i);
        return t && t->kind == k;
    }
    int groupAt(const Span &s, int i) const { return i >= s.from && i < s.to ? at(s, i).group : -1; }
    bool startsQuery(int group) const
    {
        const Span s = whole(group);
        return isWord(s, 0, "SELECT") || isWord(s, 0, "WITH");
    }
    // Returns s.to when none of the words occurs at this level, and callers read that as "clause
    // absent".
    int find(const Span &s, int from, std::initializer_list<const char *> words) const
    {
        for (int i = from; i < s.to; ++i)
            for (const char *w : words)
                if (isWord(s, i, w))
                    return i;
        return s.to;
    }
    // Splits at the commas of this level.
    std::vector<Span> list(const Span &s) const
    {
        // A trailing comma adds no span, but "a,,b" yields an empty middle span; the callers'
        // checks reject empty spans.
        std::vector<Span> out;
        int start = s.from;
        for (int i = s.from; i < s.to; ++i)
            if (isKind(s, i, Tk::Comma)) {
                out.push_back({s.group, start, i});
                start = i + 1;
            }
        if (start < s.to)
            out.push_back({s.group, start, s.to});
        return out;
    }

    // "name", "t.name" or "schema.t.name" and nothing else.
    std::optional<ColumnRef> columnRef(const Span &s) const
    {
        // Accepts 1, 3 or 5 items alternating identifier and dot. Keywords fail isIdent, so "name
        // DESC" is not a reference. For "main.t.name" the qualifier is "t", the schema is dropped,
        // and end is the offset after "name".
        const int n = s.to - s.from;
        if (n != 1 && n != 3 && n != 5)
            return std::nullopt;
        QStringList parts;
        for (int i = s.from; i < s.to; ++i) {
            if ((i - s.from) % 2 == 1) {
                if (!isKind(s, i, Tk::Dot))
                    return std::nullopt;
            } else if (!isIdent(s, i)) {
                return std::nullopt;
            } else {
                parts << token(s, i)->ident;
            }
        }
        return ColumnRef{parts.size() > 1 ? parts[parts.size() - 2] : QString(), parts.back(), token(s, s.to - 1)->end};
    }

    void statement()
    {
        const Span all = whole(0);
        if (startsQuery(0)) {
            query(all, nullptr);
            return;
        }
        // INSERT, UPDATE, DELETE, CREATE ... AS: the table written to is in scope for the
        // sub-queries that name its columns.
        Scope target;
        // Only the first INTO, UPDATE, FROM or TABLE is taken: the loop stops there even when no
        // name follows it.
        for (int i = all.from; i < all.to; ++i) {
            const bool before = isWord(all, i, "INTO") || isWord(all, i, "UPDATE") || isWord(all, i, "FROM") || isWord(all, i, "TABLE");
            if (!before)
                continue;
            int t = i + 1;
            // Steps over a conflict clause (OR REPLACE, OR IGNORE, ...) and IF NOT EXISTS to reach
            // the table name.
            while (isWord(all, t, "OR") || isWord(all, t, "ROLLBACK") || isWord(all, t, "ABORT") || isWord(all, t, "REPLACE")
                   || isWord(all, t, "FAIL") || isWord(all, t, "IGNORE") || isWord(all, t, "IF") || isWord(all, t, "NOT")
                   || isWord(all, t, "EXISTS"))
                ++t;
            if (isIdent(all, t)) {
                QString name = token(all, t)->ident;
                // For "schema.table" the table part is kept.
                if (isKind(all, t + 1, Tk::Dot) && isIdent(all, t + 2))
                    name = token(all, t + 2)->ident;
                target.sources.push_back({name, name, schema_.find(name), nullptr});
            }
            break;
        }
        // Text before the first top-level SELECT or WITH, such as an UPDATE's SET and WHERE, is
        // only searched for sub-queries and min()/max(). The query from there on gets the target
        // table as its outer scope.
        const int select = find(all, all.from, {"SELECT", "WITH"});
        walk({0, all.from, select}, &target);
        if (select < all.to)
            query({0, select, all.to}, &target);
    }

    // One SELECT, or several joined by UNION, INTERSECT or EXCEPT, with its ORDER BY.
    std::shared_ptr<const Query> query(Span s, const Scope *outer)
    {
        if (isWord(s, s.from, "WITH")) {
            int i = s.from + 1;
            if (isWord(s, i, "RECURSIVE"))
                ++i;
            // Each WITH table is read as a name, an optional column list, AS, then the first
            // parenthesised group after AS, which is its body.
            while (i < s.to && !isWord(s, i, "SELECT")) {
                const QString name = isIdent(s, i) ? token(s, i)->ident : QString();
                const int as = find(s, i, {"AS"});
                int body = as + 1;
                while (body < s.to && groupAt(s, body) < 0)
                    ++body;
                // A WITH table without a body gives up on the whole query and returns an empty
                // result.
                if (body >= s.to)
                    return std::make_shared<Query>();
                // The body is parsed with the enclosing scope, and the name is registered only
                // after it.
                withTables_.insert(name.toLower(), query(whole(groupAt(s, body)), outer));
                i = body + 1;
                if (isKind(s, i, Tk::Comma))
                    ++i;
            }
            s.from = i;
        }
        std::vector<Span> cores;
        int start = s.from;
        for (int i = s.from; i < s.to; ++i) {
            if (isWord(s, i, "UNION") || isWord(s, i, "INTERSECT") || isWord(s, i, "EXCEPT")) {
                cores.push_back({s.group, start, i});
                // The ALL of UNION ALL is not part of the next core.
                start = isWord(s, i + 1, "ALL") ? i + 2 : i + 1;
            }
        }
        cores.push_back({s.group, start, s.to});
        if (cores.size() == 1)
            return core(cores.front(), outer, true);
        // A compound statement's ORDER BY names the columns of its result.
        Span &last = cores.back();
        const int order = find(last, last.from, {"ORDER"});
        const int limit = find(last, order, {"LIMIT"});
        // Without ORDER, order and limit both equal last.to, so min keeps this span empty. The +2
        // steps over ORDER BY.
        const Span orderTerms{s.group, std::min(order + 2, limit), limit};
        // The last core is cut before its ORDER so core does not treat the compound's ORDER BY as
        // its own; a LIMIT with no ORDER stays in that core and is walked there.
        last.to = order;
        std::shared_ptr<const Query> first;
        for (const Span &c : cores) {
            auto q = core(c, outer, false);
            if (!first)
                first = q;
        }
        // Terms resolve against the first core's output columns only, with no table scope.
        for (const Span &term : list(orderTerms))
            orderTerm(term, nullptr, *first, true);
        walk({s.group, limit, s.to}, outer);
        return first;
    }

    std::shared_ptr<const Query> core(const Span &s, const Scope *outer, bool ownOrder)
    {
        auto q = std::make_shared<Query>();
        // Assumes each core starts with SELECT.
        int i = s.from + 1;   // past SELECT
        if (isWord(s, i, "DISTINCT") || isWord(s, i, "ALL"))
            ++i;
        const int from = find(s, i, {"FROM"});
        const int where = find(s, i, {"WHERE"});
        const int group = find(s, i, {"GROUP"});
        const int having = find(s, i, {"HAVING"});
        const int window = find(s, i, {"WINDOW"});
        // In a compound core ORDER BY has already been cut off.
        const int order = ownOrder ? find(s, i, {"ORDER"}) : s.to;
        const int limit = find(s, i, {"LIMIT"});
        // Returns where the clause starting after `after` ends. For "SELECT a FROM t WHERE b",
        // with items 0 to 5, next(2) is 4, so the FROM span is item 3 and the results span runs
        // from 1 to next(0), which is 2.
        const auto next = [&](int after) {
            int n = s.to;
            for (const int c : {from, where, group, having, window, order, limit})
                if (c > after && c < n)
                    n = c;
            return n;
        };
        Scope scope;
        scope.outer = outer;
        std::vector<Span> conditions;
        if (from < s.to)
            sources({s.group, from + 1, next(from)}, outer, scope.sources, conditions);
        // Copied before the result columns are read, so outputKind can expand * through them.
        q->sources = scope.sources;

        const Span results{s.group, i, next(i - 1)};
        // Result columns are classified before any walk; resultColumn records no offsets itself.
        for (const Span &r : list(results))
            q->columns.push_back(resultColumn(r, &scope, *q));
        walk(results, &scope);
        for (const Span &c : conditions)
            walk(c, &scope);
        if (where < s.to)
            walk({s.group, where + 1, next(where)}, &scope);
        if (having < s.to)
            walk({s.group, having + 1, next(having)}, &scope);
        if (group < s.to) {
            // The +2 steps over GROUP BY.
            const Span terms{s.group, group + 2, next(group)};
            walk(terms, &scope);
            for (const Span &term : list(terms))
                groupTerm(term, &scope, *q);
        }
        if (order < s.to) {
            const Span terms{s.group, order + 2, next(order)};
            walk(terms, &scope);
            for (const Span &term : list(terms))
                orderTerm(term, &scope, *q, false);
        }
        if (limit < s.to)
            walk({s.group, limit + 1, s.to}, &scope);
        return q;
    }

    // The tables of a FROM clause, with the spans of their ON conditions.
    void sources(const Span &s, const Scope *outer, std::vector<Source> &out, std::vector<Span> &conditions)
    {
        // expect means the next item begins a table or sub-query. Words such as LEFT, OUTER and
        // NATURAL met while expecting fall to the continue below and leave expect set.
        bool expect = true;
        for (int i = s.from; i < s.to; ++i) {
            if (expect) {
                Source src;
                if (const int g = groupAt(s, i); g >= 0) {
                    if (startsQuery(g))
                        src.derived = query(whole(g), outer);
                    else
                        sources(whole(g), outer, out, conditions);   // joins in parentheses
                } else if (isIdent(s, i)) {
                    src.table = token(s, i)->ident;
                    if (isKind(s, i + 1, Tk::Dot) && isIdent(s, i + 2)) {
                        i += 2;
                        src.table = token(s, i)->ident;
                    }
                    src.def = schema_.find(src.table);
                    // A name matching a WITH table also gets derived, but kindIn consults def
                    // first when both are set.
                    if (const auto w = withTables_.constFind(src.table.toLower()); w != withTables_.constEnd())
                        src.derived = *w;
                    src.alias = src.table;
                } else {
                    continue;
                }
                // The alias is "AS x" or a bare identifier. JOIN, ON, WHERE and other keywords
                // fail isIdent, so they never become aliases.
                if (isWord(s, i + 1, "AS") && isIdent(s, i + 2)) {
                    src.alias = token(s, i + 2)->ident;
                    i += 2;
                } else if (isIdent(s, i + 1)) {
                    src.alias = token(s, i + 1)->ident;
                    ++i;
                }
                // A parenthesised join sets none of these fields, and its tables were already
                // added by the recursive call.
                if (src.def || src.derived || !src.table.isEmpty())
                    out.push_back(std::move(src));
                expect = false;
            } else if (isKind(s, i, Tk::Comma) || isWord(s, i, "JOIN")) {
                expect = true;
            } else if (isWord(s, i, "ON")) {
                // An ON condition runs to the next comma or join keyword. Setting i to end - 1
                // makes the loop resume on that word.
                int end = i + 1;
                while (end < s.to && !isKind(s, end, Tk::Comma) && !isWord(s, end, "JOIN") && !isWord(s, end, "LEFT")
                       && !isWord(s, end, "RIGHT") && !isWord(s, end, "INNER") && !isWord(s, end, "CROSS")
                       && !isWord(s, end, "NATURAL") && !isWord(s, end, "FULL"))
                    ++end;
                conditions.push_back({s.group, i + 1, end});
                i = end - 1;
            }
        }
    }

    // Tells whether item i can be the last item of an expression, so that an identifier after it
    // is an implicit alias, as in "count(x) n", "price p" or "CASE ... END total".
    bool endsExpression(const Span &s, int i) const
    {
        if (groupAt(s, i) >= 0)
            return true;
        const Token *t = token(s, i);
        if (!t)
            return false;
        switch (t->kind) {
        case Tk::Quoted:
        case Tk::String:
        case Tk::Number:
        case Tk::Param: return true;
        case Tk::Word:
            return !isKeyword(t->ident) || same(t->ident, QLatin1String("END")) || same(t->ident, QLatin1String("NULL"));
        default: return false;
        }
    }

    ResultColumn resultColumn(Span r, const Scope *scope, Query &q) const
    {
        ResultColumn c;
        const int last = r.to - 1;
        // "name AS n" and "name n" both become alias n with the span cut to "name".
        if (r.to - r.from >= 3 && isIdent(r, last) && isWord(r, last - 1, "AS")) {
            c.alias = token(r, last)->ident;
            r.to -= 2;
        } else if (r.to - r.from >= 2 && isIdent(r, last) && endsExpression(r, last - 1)) {
            c.alias = token(r, last)->ident;
            r.to -= 1;
        }
        // The '*' is checked in sql_ because Op tokens keep no ident, and an Op token is always
        // one character.
        if (r.to - r.from == 1 && isKind(r, r.from, Tk::Op) && token(r, r.from)->end - token(r, r.from)->begin == 1
            && sql_[token(r, r.from)->begin] == u'*') {
            q.stars << QString();
        } else if (r.to - r.from == 3 && isIdent(r, r.from) && isKind(r, r.from + 1, Tk::Dot) && isKind(r, r.from + 2, Tk::Op)
                   && sql_[token(r, r.from + 2)->begin] == u'*') {
            q.stars << token(r, r.from)->ident;
        } else if (const auto ref = columnRef(r)) {
            c.bareName = ref->name;
            c.kind = resolve(scope, ref->qualifier, ref->name);
        }
        return c;
    }

    // A term without its ASC, DESC or NULLS FIRST/LAST; false when it names its collation.
    bool bareTerm(Span &t) const
    {
        // A COLLATE anywhere at this level means the term names its own order and is left as
        // written.
        for (int i = t.from; i < t.to; ++i)
            if (isWord(t, i, "COLLATE"))
                return false;
        // Example: "name DESC NULLS LAST" shrinks to "name", so the clause lands after name and
        // before DESC, where SQLite expects COLLATE.
        if (t.to - t.from >= 2 && isWord(t, t.to - 2, "NULLS"))
            t.to -= 2;
        if (t.to > t.from && (isWord(t, t.to - 1, "ASC") || isWord(t, t.to - 1, "DESC")))
            t.to -= 1;
        return t.to > t.from;
    }

    const ResultColumn *byAlias(const Query &q, const Span &t) const
    {
        // Only a single identifier matching an explicit alias counts.
        if (t.to - t.from != 1 || !isIdent(t, t.from))
            return nullptr;
        for (const ResultColumn &c : q.columns)
            if (!c.alias.isEmpty() && same(c.alias, token(t, t.from)->ident))
                return &c;
        return nullptr;
    }

    const ResultColumn *byNumber(const Query &q, const Span &t) const
    {
        if (t.to - t.from != 1 || !isKind(t, t.from, Tk::Number))
            return nullptr;
        bool ok = false;
        // "ORDER BY 2" gives columns[1]. "0", "1.0" and out-of-range numbers match nothing.
        const int n = token(t, t.from)->ident.toInt(&ok);
        return ok && n >= 1 && n <= int(q.columns.size()) ? &q.columns[size_t(n - 1)] : nullptr;
    }

    void collateIfName(Kind k, const Span &t)
    {
        // Every caller reaches this through columnRef, byAlias or byNumber, each of which requires
        // t to end with a token.
        if (k == Kind::Name)
            inserts_.push_back(token(t, t.to - 1)->end);
    }

    // ORDER BY: a result column's alias first, then its number, then a column of the tables.
    void orderTerm(Span t, const Scope *scope, const Query &q, bool compound)
    {
        if (!bareTerm(t))
            return;
        // Alias first means "ORDER BY name" follows a result column aliased name over a table
        // column of that name.
        if (const ResultColumn *c = byAlias(q, t))
            return collateIfName(c->kind, t);
        if (const ResultColumn *c = byNumber(q, t))
            return collateIfName(c->kind, t);
        const auto ref = columnRef(t);
        if (!ref)
            return;
        // In a compound statement the qualifier is ignored, and the name is looked up in the first
        // core's output.
        if (compound) {
            collateIfName(q.outputKind(ref->name), t);
            return;
        }
        collateIfName(resolve(scope, ref->qualifier, ref->name), t);
    }

    // GROUP BY: the tables' columns first, then a result column's alias.
    void groupTerm(Span t, const Scope *scope, const Query &q)
    {
        if (!bareTerm(t))
            return;
        if (const ResultColumn *c = byNumber(q, t))
            return collateIfName(c->kind, t);
        const auto ref = columnRef(t);
        if (!ref)
            return;
        Kind k = Kind::Absent;
        // Unlike ORDER BY, table columns win over result aliases here. Scopes are walked as in
        // resolve, but a name found nowhere stays Absent.
        for (const Scope *sc = scope; sc && k == Kind::Absent; sc = sc->outer)
            k = kindIn(sc->sources, ref->qualifier, ref->name);
        if (k == Kind::Absent)
            if (const ResultColumn *c = byAlias(q, t))
                k = c->kind;
        // Absent, Other and Code all add nothing.
        collateIfName(k, t);
    }

    // Sub-queries anywhere in an expression, and min()/max() of a name column.
    void walk(const Span &s, const Scope *scope)
    {
        for (int i = s.from; i < s.to; ++i) {
            // Only group items matter: every sub-query and function argument list is one.
            const int g = groupAt(s, i);
            if (g < 0)
                continue;
            if (startsQuery(g)) {
                query(whole(g), scope);
                continue;
            }
            const Span inside = whole(g);
            // A single column reference directly inside min() or max() gets the clause inside the
            // parentheses, so "max(t.name)" becomes "max(t.name COLLATE X)". A call like min(a, b)
            // has a comma and is not a reference.
            if (i > s.from && (isWord(s, i - 1, "MIN") || isWord(s, i - 1, "MAX")))
                if (const auto ref = columnRef(inside))
                    collateIfName(resolve(scope, ref->qualifier, ref->name), inside);
            // Still recursed into after min() or max(), to reach sub-queries nested deeper.
            walk(inside, scope);
        }
    }
};

} // namespace name_order

QString withNameCollation(const QString &sql, const Schema &schema, const QString &collation)
{
    // Most statements order and group nothing: they are handed back untouched at once.
    static const QLatin1String words[] = {QLatin1String("ORDER"), QLatin1String("GROUP"), QLatin1String("MIN"), QLatin1String("MAX")};
    // This is a plain case-insensitive substring test, so names such as orders or maxdate also
    // pass and just go on to the full parse.
    if (std::none_of(std::begin(words), std::end(words), [&](QLatin1String w) { return sql.contains(w, Qt::CaseInsensitive); }))
        return sql;
    return name_order::Rewriter(sql, schema).run(collation);
}

} // namespace ravelmon
