#!/usr/bin/env python3
"""Writes a large, deterministic Tarn Script page and a Lua program of the
same shape and size, for timing the compilers on realistic input.

Each program is a run of modules: a handful of functions (locals, assignments,
conditions with else-if chains, counted loops, array walks, while loops with
early exits, element and member stores, page text with HTML whose attributes
hold expressions, calls of earlier functions, returns), then a page section at
the top level that calls them. One syntax tree per module is printed in both
languages, so the two programs differ only in their notation; each language
takes modules until it reaches the target size.

The "pages" workload is what real pages look like: sections of HTML
(headings, paragraphs, tables, forms, navigation, style and script blocks)
make up most of the bytes, with occasional TnEVAL, TnIF, loops, assignments
and attributes holding brace expressions among them.

usage: gen_source.py OUT.tn OUT.lua [BYTES] [code|pages]
"""

import sys

# key: (tarn token, tarn precedence, tarn class, lua token, lua precedence,
#       lua right-associative). Tarn class 1 numeric, 2 text, 3 truth.
OPS = {
    "add": ("+", 4, 1, "+", 10, False),
    "sub": ("-", 4, 1, "-", 10, False),
    "mul": ("*", 5, 1, "*", 11, False),
    "div": ("/", 5, 1, "/", 11, False),
    "mod": ("mod", 6, 1, "%", 11, False),
    "cat": ("$", 4, 2, "..", 9, True),
    "eq": ("eq", 3, 3, "==", 3, False),
    "ne": ("ne", 3, 3, "~=", 3, False),
    "lt": ("lt", 3, 3, "<", 3, False),
    "gt": ("gt", 3, 3, ">", 3, False),
    "le": ("le", 3, 3, "<=", 3, False),
    "ge": ("ge", 3, 3, ">=", 3, False),
    "and": ("and", 2, 3, "and", 2, False),
    "or": ("or", 2, 3, "or", 1, False),
}
ARITH = ["add", "add", "sub", "mul", "mul", "div", "mod"]
COMPARE = ["eq", "ne", "lt", "gt", "le", "ge"]

NUM_NAMES = ["total", "count", "price", "amount", "offset", "width", "limit",
             "score", "rate", "level", "quantity", "discount", "weight", "tax"]
TEXT_NAMES = ["label", "title", "note", "caption", "heading", "summary",
              "status", "css"]
GLOBAL_NUM = ["visits", "basket_total", "page_size", "items_shown", "tax_rate"]
GLOBAL_TEXT = ["user_name", "theme", "currency", "site_title"]
VERBS = ["render", "format", "compute", "show", "build", "print", "count",
         "sum", "check", "list"]
NOUNS = ["price", "row", "order", "basket", "item", "header", "footer",
         "summary", "table", "menu", "invoice", "customer", "stock", "line"]
MEMBERS = ["name", "code", "size", "colour", "unit", "owner"]
WORDS = ["Your", "order", "has", "been", "received", "and", "will", "ship",
         "soon", "Thank", "you", "for", "shopping", "with", "us", "Total",
         "price", "includes", "tax", "Delivery", "is", "free", "above",
         "the", "limit", "Please", "check", "details", "below", "items",
         "in", "stock", "&amp;", "more", "&nbsp;", "today"]
HTML_TAGS = ["p", "div", "span", "li", "td", "em", "strong", "h3"]
SECTIONS = ["heading", "paragraph", "paragraph", "paragraph", "table", "form", "nav", "style", "script", "list"]
CSS_PROPERTIES = ["margin: 0 auto", "padding: 4px 8px", "color: #333", "font-size: 14px",
                  "border: 1px solid #ccc", "background: #f8f8f8", "display: block", "width: 100%"]
CLASSES = ["row", "cell", "price", "note", "odd", "even", "total", "wide"]


class Rng:
    """xorshift64*: the same stream on every Python and machine."""

    def __init__(self, seed):
        self.s = seed

    def next(self):
        s = self.s
        s ^= (s >> 12)
        s ^= (s << 25) & 0xFFFFFFFFFFFFFFFF
        s ^= (s >> 27)
        self.s = s
        return ((s * 0x2545F4914F6CDD1D) & 0xFFFFFFFFFFFFFFFF) >> 32

    def below(self, n):
        return self.next() % n

    def pick(self, seq):
        return seq[self.below(len(seq))]

    def chance(self, percent):
        return self.below(100) < percent


# Expression nodes: ("num", text) ("str", text) ("var", name, global)
# ("elem", var, index) ("memb", var, member) ("bin", op, left, right)
# ("not", e) ("call", name, args)

GLOBALS = set(GLOBAL_NUM + GLOBAL_TEXT)


class Scope:
    def __init__(self, nums, texts, array, record):
        self.nums = nums
        self.texts = texts
        self.array = array
        self.record = record

    def var(self, name):
        return ("var", name, name in GLOBALS)


class Gen:
    def __init__(self, rng, pages=False):
        self.r = rng
        self.pages = pages
        self.functions = []   # (name, parameter count) of every function so far
        self.used_names = set()

    # Expressions

    def num_leaf(self, sc):
        r = self.r
        k = r.below(10)
        if k < 3:
            return ("num", str(r.below(1000)))
        if k == 3:
            return ("num", "%d.%d" % (r.below(100), r.below(100)))
        if k == 4 and sc.array:
            idx = ("num", str(1 + r.below(9))) if r.chance(50) else sc.var(r.pick(sc.nums))
            return ("elem", sc.var(sc.array), idx)
        if k == 5 and self.functions and r.chance(40):
            return self.call(sc)
        return sc.var(r.pick(sc.nums))

    def num_expr(self, sc, depth):
        if depth <= 0 or self.r.chance(30):
            return self.num_leaf(sc)
        return ("bin", self.r.pick(ARITH), self.num_expr(sc, depth - 1),
                self.num_expr(sc, depth - 1))

    def text_leaf(self, sc):
        r = self.r
        k = r.below(6)
        if k < 2:
            return ("str", " ".join(r.pick(WORDS) for _ in range(1 + r.below(3))) + " ")
        if k == 2 and sc.record:
            return ("memb", sc.var(sc.record), r.pick(MEMBERS))
        if k == 3:
            return self.num_expr(sc, 1)   # a number shown in a text
        return sc.var(r.pick(sc.texts))

    def text_expr(self, sc, depth):
        e = self.text_leaf(sc)
        for _ in range(self.r.below(depth + 1)):
            e = ("bin", "cat", e, self.text_leaf(sc))
        return e

    def condition(self, sc, depth):
        r = self.r
        if r.chance(12):
            e = ("bin", "eq", sc.var(r.pick(sc.texts)), ("str", r.pick(WORDS)))
        else:
            e = ("bin", r.pick(COMPARE), self.num_expr(sc, 1), self.num_leaf(sc))
        if depth > 0 and r.chance(40):
            other = self.condition(sc, depth - 1)
            e = ("bin", r.pick(["and", "and", "or"]), e, other)
        if r.chance(8):
            e = ("not", e)
        return e

    def call(self, sc):
        name, count = self.r.pick(self.functions)
        args = []
        for _ in range(count):
            args.append(self.num_expr(sc, 1))
        return ("call", name, args)

    # Statements

    def html_line(self, sc):
        r = self.r
        tag = r.pick(HTML_TAGS)
        parts = [("text", "<%s class=\"%s\"" % (tag, r.pick(CLASSES)))]
        if r.chance(60):
            parts.append(("text", " title=\""))
            parts.append(("expr", self.text_expr(sc, 2)))
            parts.append(("text", "\""))
        if r.chance(30):
            parts.append(("text", " data-n=\""))
            parts.append(("expr", self.num_expr(sc, 2)))
            parts.append(("text", "\""))
        parts.append(("text", ">" + " ".join(r.pick(WORDS) for _ in range(2 + r.below(8)))))
        if r.chance(50):
            parts.append(("eval", self.num_expr(sc, 2) if r.chance(50) else self.text_expr(sc, 2)))
        parts.append(("text", "</%s>" % tag))
        return parts

    def words(self, low, spread):
        return " ".join(self.r.pick(WORDS) for _ in range(low + self.r.below(spread)))

    def text_part(self, sc):
        """A run of page text, now and then with a brace expression or a TnEVAL in it."""
        r = self.r
        k = r.below(100)
        if k < 4:
            return [("text", "<a href=\"/%s?id=" % r.pick(NOUNS)), ("expr", self.num_expr(sc, 1)),
                    ("text", "\">" + self.words(1, 3) + "</a> ")]
        if k < 8:
            return [("text", self.words(2, 6) + " "), ("eval", self.text_expr(sc, 1)), ("text", " ")]
        return [("text", self.words(6, 20) + " ")]

    def section(self, sc):
        """Lines of HTML for one part of a page."""
        r = self.r
        kind = r.pick(SECTIONS)
        lines = []
        if kind == "heading":
            level = 1 + r.below(3)
            lines.append([("text", "<h%d id=\"%s-%d\">%s</h%d>" % (level, r.pick(NOUNS), r.below(1000),
                                                                    self.words(2, 5), level))])
        elif kind == "paragraph":
            for _ in range(1 + r.below(3)):
                parts = [("text", "<p class=\"%s\">" % r.pick(CLASSES))]
                for _ in range(1 + r.below(3)):
                    parts += self.text_part(sc)
                lines.append(parts + [("text", "</p>")])
        elif kind == "table":
            lines.append([("text", "<table class=\"%s\"><tr><th>%s</th><th>%s</th><th>%s</th></tr>"
                           % (r.pick(CLASSES), r.pick(WORDS), r.pick(WORDS), r.pick(WORDS)))])
            for _ in range(2 + r.below(6)):
                cells = [("text", "<tr class=\"%s\">" % r.pick(CLASSES))]
                for _ in range(3):
                    cells.append(("text", "<td>" + self.words(1, 4) + "</td>"))
                if r.chance(15):
                    cells += [("text", "<td title=\""), ("expr", self.text_expr(sc, 1)), ("text", "\">-</td>")]
                lines.append(cells + [("text", "</tr>")])
            lines.append([("text", "</table>")])
        elif kind == "form":
            noun = r.pick(NOUNS)
            lines.append([("text", "<form method=\"post\" action=\"/%s/%s\">" % (noun, r.pick(VERBS)))])
            for _ in range(2 + r.below(4)):
                field = r.pick(MEMBERS)
                lines.append([("text", "<label for=\"%s-%s\">%s</label> <input type=\"text\" name=\"%s\" "
                               "id=\"%s-%s\" size=\"%d\">" % (noun, field, self.words(1, 3), field, noun, field,
                                                                 10 + r.below(40)))])
            lines.append([("text", "<button type=\"submit\">%s</button></form>" % self.words(1, 2))])
        elif kind == "nav":
            lines.append([("text", "<nav><ul class=\"menu\">")])
            for _ in range(3 + r.below(5)):
                noun = r.pick(NOUNS)
                lines.append([("text", "<li><a href=\"/%s/%s\">%s</a></li>" % (noun, r.pick(VERBS), noun))])
            lines.append([("text", "</ul></nav>")])
        elif kind == "style":
            lines.append([("text", "<style>")])
            for _ in range(2 + r.below(5)):
                props = "; ".join(r.pick(CSS_PROPERTIES) for _ in range(1 + r.below(4)))
                lines.append([("text", ".%s-%s %s { %s }" % (r.pick(CLASSES), r.pick(NOUNS), r.pick(HTML_TAGS), props))])
            lines.append([("text", "</style>")])
        elif kind == "script":
            lines.append([("text", "<script>")])
            for _ in range(2 + r.below(4)):
                lines.append([("text", "document.getElementById(\"%s-%d\").textContent = \"%s\";"
                               % (r.pick(NOUNS), r.below(1000), self.words(1, 4)))])
            lines.append([("text", "</script>")])
        else:
            lines.append([("text", "<ul class=\"%s\">" % r.pick(CLASSES))])
            for _ in range(2 + r.below(6)):
                lines.append([("text", "<li>")] + self.text_part(sc) + [("text", "</li>")])
            lines.append([("text", "</ul>")])
        return ("html", lines)

    def page_statement(self, sc, depth, loops):
        """Mostly page text; now and then a statement of the code workload."""
        if depth <= 0 or self.r.chance(92):
            return self.section(sc)
        return self.statement(sc, depth, loops)

    def block(self, sc, depth, count, loops):
        if self.pages:
            return [self.page_statement(sc, depth, loops) for _ in range(count)]
        return [self.statement(sc, depth, loops) for _ in range(count)]

    def statement(self, sc, depth, loops):
        r = self.r
        k = r.below(100)
        if k < 22:
            return ("assign", sc.var(r.pick(sc.nums)), self.num_expr(sc, 3))
        if k < 30:
            return ("assign", sc.var(r.pick(sc.texts)), self.text_expr(sc, 3))
        if k < 33:
            return ("assign_text", sc.var(r.pick(sc.texts)),
                    " ".join(r.pick(WORDS) for _ in range(1 + r.below(4))))
        if k < 36 and sc.array:
            return ("store_elem", sc.var(sc.array), str(1 + r.below(20)), self.num_expr(sc, 2))
        if k < 38 and sc.record:
            return ("store_memb", sc.var(sc.record), r.pick(MEMBERS), self.text_expr(sc, 1))
        if k < 56:
            return ("html", [self.html_line(sc) for _ in range(1 + r.below(4))])
        if k < 62 and self.functions:
            return ("assign", sc.var(r.pick(sc.nums)), self.call(sc))
        if k < 64:
            return ("comment", " ".join(r.pick(WORDS) for _ in range(3 + r.below(6))))
        if k < 66 and loops:
            return ("if", [(self.condition(sc, 0), [("break", loops[-1])])], None)
        if depth <= 0:
            return ("assign", sc.var(r.pick(sc.nums)), self.num_expr(sc, 2))
        if k < 80:
            branches = [(self.condition(sc, 1), self.block(sc, depth - 1, 1 + r.below(4), loops))]
            for _ in range(r.below(3)):
                branches.append((self.condition(sc, 1), self.block(sc, depth - 1, 1 + r.below(3), loops)))
            other = self.block(sc, depth - 1, 1 + r.below(3), loops) if r.chance(50) else None
            return ("if", branches, other)
        index = "ijk"[min(len(loops), 2)]
        inner = Scope(sc.nums + [index], sc.texts, sc.array, sc.record)
        if k < 88:
            body = self.block(inner, depth - 1, 1 + r.below(4), loops + ["for"])
            return ("for", index, ("num", str(r.below(2))), self.num_expr(sc, 1), body)
        if k < 93 and sc.array:
            item = "item_" + index
            inner.nums.append(item)
            body = self.block(inner, depth - 1, 1 + r.below(4), loops + ["foreach"])
            return ("foreach", index, item, sc.var(sc.array), self.num_leaf(sc), body)
        counter = sc.var(r.pick(sc.nums))
        body = self.block(sc, depth - 1, 1 + r.below(3), loops + ["while"])
        body.append(("assign", counter, ("bin", "add", counter, ("num", "1"))))
        return ("while", ("bin", "lt", counter, self.num_leaf(sc)), body)

    def fresh_name(self):
        while True:
            name = "%s_%s_%d" % (self.r.pick(VERBS), self.r.pick(NOUNS), len(self.functions))
            if name not in self.used_names:
                self.used_names.add(name)
                return name

    def function(self):
        r = self.r
        name = self.fresh_name()
        nums = []
        while len(nums) < 2 + r.below(5):
            n = r.pick(NUM_NAMES)
            if n not in nums:
                nums.append(n)
        texts = []
        while len(texts) < 1 + r.below(3):
            t = r.pick(TEXT_NAMES)
            if t not in texts:
                texts.append(t)
        params = nums[:1 + r.below(min(3, len(nums)))]
        array = "rows" if r.chance(60) else None
        by_ref = array is not None and r.chance(50)
        record = "rec" if r.chance(40) else None
        sc = Scope(nums, texts, array, record)
        inits = [(n, ("num", "0")) for n in nums if n not in params]
        inits += [(t, ("str", "")) for t in texts]
        body = self.block(sc, 3, (12 if self.pages else 4) + r.below(8), [])
        body.append(("return", self.num_expr(sc, 2)))
        f = ("function", name, params, array if by_ref else None, inits,
             None if by_ref else array, record, body)
        self.functions.append((name, len(params) + (1 if by_ref else 0)))
        return f

    def page(self):
        r = self.r
        sc = Scope(list(GLOBAL_NUM), list(GLOBAL_TEXT), None, None)
        return ("page", self.block(sc, 2, (30 if self.pages else 3) + r.below(6), []))

    def module(self):
        items = [self.function() for _ in range(3 + self.r.below(5))]
        items.append(self.page())
        return items


# Printing

class Printer:
    indent_unit = "  "
    member_separator = ":"
    operator_column = 0   # which spelling of OPS the language writes

    def __init__(self):
        self.out = []
        self.size = 0

    def line(self, depth, text):
        s = self.indent_unit * depth + text + "\n"
        self.out.append(s)
        self.size += len(s)

    def expr(self, e):
        kind = e[0]
        if kind == "num":
            return e[1]
        if kind == "str":
            return "'" + e[1] + "'"
        if kind == "var":
            return self.var(e)
        if kind == "elem":
            return "%s[%s]" % (self.var(e[1]), self.expr(e[2]))
        if kind == "memb":
            return "%s%s%s" % (self.var(e[1]), self.member_separator, e[2])
        if kind == "not":
            inner = self.expr(e[1])
            return "not (%s)" % inner if e[1][0] == "bin" else "not " + inner
        if kind == "call":
            return "%s(%s)" % (e[1], ", ".join(self.expr(a) for a in e[2]))
        op = OPS[e[1]]
        return "%s %s %s" % (self.child(e[2], op, False), op[self.operator_column], self.child(e[3], op, True))


class TarnPrinter(Printer):
    def var(self, v):
        return ("g." if v[2] else "l.") + v[1]

    def child(self, c, op, right):
        text = self.expr(c)
        if c[0] == "bin":
            cop = OPS[c[1]]
            mixed = cop[2] != op[2] and cop[2] in (1, 2) and op[2] in (1, 2)
            if cop[1] < op[1] or (right and cop[1] == op[1]) or mixed:
                return "(" + text + ")"
        elif op[2] == 2 and c[0] == "num":
            return "(" + text + ")"    # a number beside text keeps its own class
        elif op[2] == 1 and c[0] == "str":
            return "(" + text + ")"
        return text

    def value(self, e):
        return "{" + self.expr(e) + "}"

    def stmts(self, body, depth):
        for s in body:
            self.stmt(s, depth)

    def stmt(self, s, d):
        kind = s[0]
        if kind == "assign":
            self.line(d, '<TnASSIGN NAME="%s" VALUE="%s">' % (self.var(s[1]), self.value(s[2])))
        elif kind == "assign_text":
            self.line(d, '<TnASSIGN NAME="%s" VALUE="%s">' % (self.var(s[1]), s[2]))
        elif kind == "store_elem":
            self.line(d, '<TnASSIGN NAME="%s" INDEX="%s" VALUE="%s">' % (self.var(s[1]), s[2], self.value(s[3])))
        elif kind == "store_memb":
            self.line(d, '<TnASSIGN NAME="%s" MEMBER="%s" VALUE="%s">' % (self.var(s[1]), s[2], self.value(s[3])))
        elif kind == "html":
            for parts in s[1]:
                text = ""
                for p in parts:
                    if p[0] == "text":
                        text += p[1]
                    elif p[0] == "expr":
                        text += self.value(p[1])
                    else:
                        text += '<TnEVAL EXPR="%s">' % self.value(p[1])
                self.line(d, text)
        elif kind == "comment":
            self.line(d, "<TnCOMMENT>%s</TnCOMMENT>" % s[1])
        elif kind == "break":
            self.line(d, {"for": "<TnFORSTOP>", "foreach": "<TnFOREACHSTOP>",
                          "while": "<TnWHILESTOP>"}[s[1]])
        elif kind == "if":
            for i, (cond, body) in enumerate(s[1]):
                self.line(d, '<%s EXPR="%s">' % ("TnIF" if i == 0 else "TnELSEIF", self.value(cond)))
                self.stmts(body, d + 1)
            if s[2] is not None:
                self.line(d, "<TnELSE>")
                self.stmts(s[2], d + 1)
            self.line(d, "</TnIF>")
        elif kind == "for":
            self.line(d, '<TnFOR INDEX="l.%s" FIRST="%s" LAST="%s">' % (s[1], self.value(s[2]), self.value(s[3])))
            self.stmts(s[4], d + 1)
            self.line(d, "</TnFOR>")
        elif kind == "foreach":
            self.line(d, '<TnFOREACH ITERATOR="l.%s" INDEX="l.%s" ARRAY="%s" COUNT="%s">'
                      % (s[2], s[1], self.var(s[3]), self.value(s[4])))
            self.stmts(s[5], d + 1)
            self.line(d, "</TnFOREACH>")
        elif kind == "while":
            self.line(d, '<TnWHILE EXPR="%s">' % self.value(s[1]))
            self.stmts(s[2], d + 1)
            self.line(d, "</TnWHILE>")
        elif kind == "return":
            self.line(d, '<TnFUNCTIONRETURN VALUE="%s">' % self.value(s[1]))

    def item(self, it):
        if it[0] == "page":
            self.line(0, "<div class=\"page\">")
            self.stmts(it[1], 1)
            self.line(0, "</div>")
            return
        _, name, params, ref, inits, array, record, body = it
        plist = list(params) + ([ref + " var"] if ref else [])
        self.line(0, '<TnFUNCTION NAME="%s" PARAMETERS="%s">' % (name, ", ".join(plist)))
        for n, e in inits:
            self.line(1, '<TnASSIGN NAME="l.%s" VALUE="%s">' % (n, e[1]))
        self.stmts(body, 1)
        self.line(0, "</TnFUNCTION>")

    def begin(self):
        self.line(0, "<html>")
        self.line(0, "<head><title>Shop</title></head>")
        self.line(0, "<body>")

    def end(self):
        self.line(0, "</body>")
        self.line(0, "</html>")


class LuaPrinter(Printer):
    member_separator = "."
    operator_column = 3
    def var(self, v):
        return v[1]

    def child(self, c, op, right):
        text = self.expr(c)
        if c[0] == "bin":
            cop = OPS[c[1]]
            if cop[4] < op[4] or (cop[4] == op[4] and right != op[5]):
                return "(" + text + ")"
        return text

    def stmts(self, body, depth):
        for s in body:
            self.stmt(s, depth)

    def stmt(self, s, d):
        kind = s[0]
        if kind == "assign":
            self.line(d, "%s = %s" % (self.var(s[1]), self.expr(s[2])))
        elif kind == "assign_text":
            self.line(d, "%s = '%s'" % (self.var(s[1]), s[2]))
        elif kind == "store_elem":
            self.line(d, "%s[%s] = %s" % (self.var(s[1]), s[2], self.expr(s[3])))
        elif kind == "store_memb":
            self.line(d, "%s.%s = %s" % (self.var(s[1]), s[2], self.expr(s[3])))
        elif kind == "html":
            for parts in s[1]:
                args = []
                static = False   # the last argument is page text
                for p in parts:
                    if p[0] != "text":
                        args.append(self.expr(p[1]))
                    elif static:
                        args[-1] = args[-1][:-1] + p[1] + "'"
                    else:
                        args.append("'" + p[1] + "'")
                    static = p[0] == "text"
                args[-1] = args[-1][:-1] + "\\n'"
                self.line(d, "io.write(%s)" % ", ".join(args))
        elif kind == "comment":
            self.line(d, "-- " + s[1])
        elif kind == "break":
            self.line(d, "break")
        elif kind == "if":
            for i, (cond, body) in enumerate(s[1]):
                self.line(d, "%s %s then" % ("if" if i == 0 else "elseif", self.expr(cond)))
                self.stmts(body, d + 1)
            if s[2] is not None:
                self.line(d, "else")
                self.stmts(s[2], d + 1)
            self.line(d, "end")
        elif kind == "for":
            self.line(d, "for %s = %s, %s do" % (s[1], self.expr(s[2]), self.expr(s[3])))
            self.stmts(s[4], d + 1)
            self.line(d, "end")
        elif kind == "foreach":
            self.line(d, "for %s, %s in ipairs(%s) do" % (s[1], s[2], self.var(s[3])))
            self.line(d + 1, "if %s > %s then break end" % (s[1], self.expr(s[4])))
            self.stmts(s[5], d + 1)
            self.line(d, "end")
        elif kind == "while":
            self.line(d, "while %s do" % self.expr(s[1]))
            self.stmts(s[2], d + 1)
            self.line(d, "end")
        elif kind == "return":
            self.line(d, "return " + self.expr(s[1]))

    def item(self, it):
        if it[0] == "page":
            self.line(0, "io.write('<div class=\"page\">\\n')")
            self.stmts(it[1], 0)
            self.line(0, "io.write('</div>\\n')")
            return
        _, name, params, ref, inits, array, record, body = it
        plist = list(params) + ([ref] if ref else [])
        self.line(0, "function %s(%s)" % (name, ", ".join(plist)))
        for n, e in inits:
            self.line(1, "local %s = %s" % (n, "''" if e[0] == "str" else e[1]))
        for t in (array, record):
            if t:
                self.line(1, "local %s = {}" % t)
        self.stmts(body, 1)
        self.line(0, "end")

    def begin(self):
        self.line(0, "io.write('<html>\\n<head><title>Shop</title></head>\\n<body>\\n')")

    def end(self):
        self.line(0, "io.write('</body>\\n</html>\\n')")


def main():
    if len(sys.argv) not in (3, 4, 5) or sys.argv[4:] not in ([], ["code"], ["pages"]):
        sys.exit(__doc__)
    target = int(sys.argv[3]) if len(sys.argv) >= 4 else 8 << 20
    gen = Gen(Rng(0x9E3779B97F4A7C15), sys.argv[4:] == ["pages"])
    printers = [TarnPrinter(), LuaPrinter()]
    for p in printers:
        p.begin()
    while any(p.size < target for p in printers):
        module = gen.module()
        for p in printers:
            if p.size < target:
                for it in module:
                    p.item(it)
    for p, path in zip(printers, sys.argv[1:3]):
        p.end()
        with open(path, "w", newline="\n") as f:
            f.write("".join(p.out))


if __name__ == "__main__":
    main()
