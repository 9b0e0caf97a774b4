// SPDX-License-Identifier: MIT
// header_docs: turns the reference comments of the public header into a table for the vondrel
// command's --list and --help, or into the section 3 reference pages.
//
//   header_docs <vondrel.h> <output.inc>
//   header_docs --man <vondrel.h> <folder> <version> <date>
//
// --man writes one page per export, <Name>.3 (with vondrel_<Name>.3 showing it), and the
// overview vondrel.3 made from the file's own comment and the families' groups.
//
// Each function declaration preceded by a /** ... */ comment becomes one line
//   VONDREL_DOC("Name", "declaration", "one-line description", "full description")
// The comment's first paragraph (after @brief) is the one-line description; further paragraphs,
// @param and @return make the full description, as plain text wrapped for a terminal. Doxygen
// escapes ("\\" for a backslash) are undone and `code` marks dropped. A @code ... @endcode block
// is the reference page's EXAMPLE, kept line by line; without one, the page gets a program that
// calls the export with its arguments from the command line.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\n");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\n");
  return s.substr(b, e - b + 1);
}

// Doxygen's escapes and code marks to plain text.
std::string plain(const std::string& s) {
  std::string out;
  bool code = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '`') {
      code = !code;
      continue;
    }
    if (!code && c == '\\' && i + 1 < s.size()) {
      out += s[++i];
      continue;
    }
    out += c;
  }
  return out;
}

// Words of text refilled to lines of at most `width` columns, each line starting with `indent`.
std::string wrap(const std::string& text, const std::string& indent, std::size_t width = 78) {
  std::istringstream words(text);
  std::string word, line, out;
  while (words >> word) {
    if (!line.empty() && indent.size() + line.size() + 1 + word.size() > width) {
      out += indent + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) out += indent + line + "\n";
  return out;
}

std::string c_literal(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out + "\"";
}

struct Doc {
  std::string brief;
  std::vector<std::string> paragraphs;
  std::vector<std::pair<std::string, std::string>> params;
  std::string result;
  std::string example;  // the @code block's lines, or empty
};

// The text of a /** ... */ comment without its frame, one entry per source line; trimmed, or
// with `keep_indent` only without the frame's "* ", so a code block keeps its indentation.
std::vector<std::string> comment_lines(const std::string& comment, bool keep_indent = false) {
  std::vector<std::string> lines;
  std::istringstream in(comment.substr(3, comment.size() - 5));
  std::string line;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    if (!t.empty() && t[0] == '*') t = t.substr(1);
    if (!keep_indent)
      t = trim(t);
    else if (!t.empty() && t[0] == ' ')
      t = t.substr(1);
    lines.push_back(t);
  }
  return lines;
}

Doc parse(const std::string& comment) {
  Doc doc;
  enum { kBrief, kText, kParam, kReturn } part = kText;
  std::string current;
  auto flush = [&] {
    std::string t = plain(trim(current));
    current.clear();
    if (t.empty()) return;
    if (part == kBrief)
      doc.brief = t;
    else if (part == kText)
      doc.paragraphs.push_back(t);
    else if (part == kParam)
      doc.params.back().second = t;
    else
      doc.result = t;
  };
  bool in_code = false;
  for (const std::string& raw : comment_lines(comment, true)) {
    const std::string line = trim(raw);
    if (line == "@code") {
      flush();
      in_code = true;
      continue;
    }
    if (in_code) {
      if (line == "@endcode")
        in_code = false;
      else
        doc.example += raw + "\n";
      continue;
    }
    if (line.empty()) {
      flush();
      part = kText;
      continue;
    }
    std::string rest = line;
    if (rest.rfind("@brief ", 0) == 0) {
      flush();
      part = kBrief;
      rest = rest.substr(7);
    } else if (rest.rfind("@param ", 0) == 0) {
      flush();
      part = kParam;
      rest = trim(rest.substr(7));
      std::size_t space = rest.find(' ');
      doc.params.emplace_back(rest.substr(0, space), "");
      rest = space == std::string::npos ? "" : rest.substr(space + 1);
    } else if (rest.rfind("@return ", 0) == 0) {
      flush();
      part = kReturn;
      rest = rest.substr(8);
    }
    current += " " + rest;
  }
  flush();
  return doc;
}

std::string full_text(const Doc& doc) {
  std::string out;
  for (const std::string& p : doc.paragraphs) out += wrap(p, "") + "\n";
  if (!doc.params.empty()) {
    out += "Arguments:\n";
    for (const auto& [name, text] : doc.params) {
      std::string first = "  " + name + ":";
      out += first + "\n" + wrap(text, "    ");
    }
  }
  if (!doc.result.empty()) out += "Result:\n" + wrap(doc.result, "    ");
  return out;
}

// One documented declaration of the header, with the family group it stands in.
struct Entry {
  std::string name;
  std::string declaration;
  Doc doc;
  std::string group;
};

// A family group: @defgroup <id> <title>, with its @brief.
struct Group {
  std::string id;
  std::string title;
  std::string brief;
  std::vector<std::string> names;
};

struct Header {
  std::string file_brief;
  std::vector<std::string> file_lines;  // the @file comment's text after its @brief
  std::vector<Group> groups;
  std::vector<Entry> entries;
};

std::string collapse_spaces(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return trim(out);
}

Header read_header(const std::string& header) {
  Header h;
  std::size_t pos = 0;
  while ((pos = header.find("/**", pos)) != std::string::npos) {
    std::size_t end = header.find("*/", pos + 3);
    if (end == std::string::npos) break;
    std::string comment = header.substr(pos, end + 2 - pos);
    pos = end + 2;
    if (comment.find("@file") != std::string::npos) {
      bool brief_seen = false;
      for (const std::string& line : comment_lines(comment)) {
        if (line.rfind("@file", 0) == 0) continue;
        if (line.rfind("@brief ", 0) == 0) {
          h.file_brief = trim(line.substr(7));
          brief_seen = true;
        } else if (brief_seen) {
          h.file_lines.push_back(line);
        }
      }
      continue;
    }
    if (std::size_t d = comment.find("@defgroup "); d != std::string::npos) {
      std::istringstream words(comment.substr(d + 10));
      Group g;
      words >> g.id;
      std::getline(words, g.title);
      g.title = trim(g.title);
      g.brief = parse(comment).brief;
      if (std::size_t open = g.brief.find("@{"); open != std::string::npos)
        g.brief = trim(g.brief.substr(0, open));
      h.groups.push_back(g);
      continue;
    }
    if (comment.find("@brief") == std::string::npos) continue;
    // The declaration the comment belongs to: the text up to the next ";".
    std::size_t semi = header.find(';', pos);
    if (semi == std::string::npos) break;
    std::string declaration = collapse_spaces(header.substr(pos, semi - pos));
    std::size_t paren = declaration.find('(');
    if (paren == std::string::npos) continue;
    std::size_t name_begin = declaration.find_last_of(" *", paren - 1) + 1;
    Entry e{declaration.substr(name_begin, paren - name_begin), declaration, parse(comment),
            h.groups.empty() ? "" : h.groups.back().id};
    if (!h.groups.empty()) h.groups.back().names.push_back(e.name);
    h.entries.push_back(e);
  }
  return h;
}

// ---- Reference pages (man(7)).

// Text as roff reads it: backslashes escaped, and a line that would start with a control
// character kept as text.
std::string roff(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\\' ? std::string("\\e") : std::string(1, c);
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

// Code as roff shows it verbatim: minus signs are hyphens that copy as such.
std::string roff_code(const std::string& code) {
  std::string out;
  std::istringstream lines(code);
  for (std::string line; std::getline(lines, line);) {
    std::string escaped;
    for (char c : line) {
      if (c == '\\')
        escaped += "\\e";
      else if (c == '-')
        escaped += "\\-";
      else
        escaped += c;
    }
    if (!escaped.empty() && (escaped[0] == '.' || escaped[0] == '\'')) escaped = "\\&" + escaped;
    out += escaped + "\n";
  }
  return out;
}

struct Parameter {
  std::string type;  // "const char*", "int32_t", ...
  std::string name;
};

std::vector<Parameter> parameters(const std::string& declaration) {
  std::vector<Parameter> out;
  std::size_t open = declaration.find('('), close = declaration.rfind(')');
  std::istringstream list(declaration.substr(open + 1, close - open - 1));
  for (std::string p; std::getline(list, p, ',');) {
    p = trim(p);
    if (p.empty() || p == "void") continue;
    std::size_t cut = p.find_last_of(" *") + 1;
    out.push_back({trim(p.substr(0, cut)), p.substr(cut)});
  }
  return out;
}

// The prototype with the parameter names in italics: .BI alternates bold and italic words.
std::string synopsis_line(const std::string& declaration, const std::string& name_shown) {
  std::size_t open = declaration.find('(');
  std::size_t name_begin = declaration.find_last_of(" *", open - 1) + 1;
  std::string head = declaration.substr(0, name_begin) + name_shown + "(";
  std::vector<Parameter> params = parameters(declaration);
  if (params.empty()) return ".B \"" + head + "void);\"\n";
  std::string line = ".BI \"" + head;
  for (std::size_t i = 0; i < params.size(); ++i) {
    line += (i ? ", " : "") + params[i].type + " \" " + params[i].name + " \"";
  }
  return line + ");\"\n";
}

// A program that calls the export with its arguments from the command line, prints the result
// and, when the call left one, the reason it failed.
std::string example_program(const Entry& e) {
  if (!e.doc.example.empty()) return e.doc.example;
  std::vector<Parameter> params = parameters(e.declaration);
  std::string result_type = trim(
      e.declaration.substr(0, e.declaration.find_last_of(" *", e.declaration.find('(') - 1) + 1));
  std::string p = "#include <stdio.h>\n#include <stdlib.h>\n#include <vondrel.h>\n\n";
  if (params.empty()) {
    p += "int main(void) {\n";
  } else {
    std::string usage;
    for (const Parameter& a : params) usage += " " + a.name;
    p += "int main(int argc, char** argv) {\n";
    p += "    if (argc != " + std::to_string(params.size() + 1) + ") {\n";
    p += "        fprintf(stderr, \"usage: %s" + usage + "\\n\", argv[0]);\n";
    p += "        return 2;\n    }\n";
  }
  std::string args;
  for (std::size_t i = 0; i < params.size(); ++i) {
    std::string arg = "argv[" + std::to_string(i + 1) + "]";
    if (params[i].type == "int32_t")
      arg = "(int32_t)strtol(" + arg + ", NULL, 0)";
    else if (params[i].type == "float")
      arg = "strtof(" + arg + ", NULL)";
    args += (i ? ", " : "") + arg;
  }
  std::string format = result_type == "int32_t" || result_type == "int" ? "%d"
                       : result_type == "size_t"                        ? "%zu"
                       : result_type.find('*') != std::string::npos     ? "%s"
                                                                        : "%g";
  p += "    " + result_type + " result = " + e.name + "(" + args + ");\n";
  p += "    printf(\"" + format + "\\n\", result);";
  // A text result is read before the next call of the library, which may overwrite it.
  p += format == "%s" ? "  /* before the next call reuses the result area */\n" : "\n";
  p += "    const char* reason = GetLastErrorText();\n";
  p +=
      "    if (*reason) {\n        fprintf(stderr, \"%s\\n\", reason);\n        return 1;\n    }\n";
  p += "    return 0;\n}\n";
  return p;
}

std::string title_line(const std::string& name, const std::string& version,
                       const std::string& date) {
  return ".TH \"" + name + "\" \"3\" \"" + date + "\" \"Vondrel " + version +
         "\" \"Vondrel Manual\"\n";
}

const char* kLinkLine =
    ".PP\nLink with\n.IR \\-lvondrel ;\nthe flags for a build are those of\n"
    ".IR \"pkg\\-config \\-\\-cflags \\-\\-libs vondrel\" .\n"
    "A program that also links a library with functions of the same names (OpenSSL's MD5) links\n"
    ".I \\-lvondrel\\-prefixed\ninstead\n"
    ".RI ( \"pkg\\-config \\-\\-cflags \\-\\-libs vondrel\\-prefixed\" ),\n"
    "which has only the vondrel_ names.\n";

std::string export_page(const Entry& e, const std::string& version, const std::string& date) {
  const bool prefixed = e.name.rfind("vondrel_", 0) == 0;
  std::string page = title_line(e.name, version, date);
  page += ".SH NAME\n" + e.name + (prefixed ? "" : ", vondrel_" + e.name) + " \\- " +
          roff(e.doc.brief) + "\n";
  page +=
      ".SH SYNOPSIS\n.nf\n.B #include <vondrel.h>\n.PP\n" + synopsis_line(e.declaration, e.name);
  if (!prefixed) page += synopsis_line(e.declaration, "vondrel_" + e.name);
  page += ".fi\n";
  page += kLinkLine;
  if (!prefixed)
    page +=
        ".PP\nBoth names are the same function; with\n.B VONDREL_PREFIXED_ONLY\n"
        "defined before the header is included, only\n.B vondrel_" +
        e.name + "\nis declared.\n";
  page += ".SH DESCRIPTION\n" + roff(e.doc.brief) + "\n";
  for (const std::string& p : e.doc.paragraphs) page += ".PP\n" + roff(p) + "\n";
  for (const auto& [name, text] : e.doc.params)
    page += ".TP\n.I " + name + "\n" + roff(text) + "\n";
  const bool returns = e.declaration.rfind("void ", 0) != 0;
  page += ".SH RETURN VALUE\n";
  page += returns ? ".B " + e.name + "\nreturns " + roff(e.doc.result) + "\n" : "None.\n";
  if (e.declaration.rfind("const char*", 0) == 0 && e.name != "vondrel_version" &&
      e.name != "GetLastErrorText")
    page +=
        ".PP\nThe text lies in the calling thread's result area: it stays valid until the "
        "thread's next call of any export of the library. Copy it to keep it longer; never "
        "free it.\n";
  page += ".SH ERRORS\n";
  if (e.name == "GetLastErrorText" || e.name == "vondrel_last_error_code")
    page += "None: it reads the last call's outcome and leaves it as it is.\n";
  else if (!returns)
    page += "None: it cannot fail, and it leaves the last call's outcome as it is.\n";
  else if (e.doc.result.find("Cannot fail") != std::string::npos)
    page += "None: after every call\n.BR GetLastErrorText (3)\nis the empty text.\n";
  else
    page += "When the call fails,\n.BR GetLastErrorText (3)\ngives the reason in one line, \"" +
            e.name +
            ": \\fIreason\\fP\", where the reason is the system's description of what "
            "went wrong (such as \"No such file or directory\" or \"Permission denied\") or what "
            "was wrong with an argument, and\n.BR vondrel_last_error_code (3)\ngives an errno "
            "value for it (such as ENOENT, EACCES or EINVAL). After a call that worked the "
            "reason is the empty text and the code 0.\n";
  page += ".SH EXAMPLE\n.EX\n" + roff_code(example_program(e)) + ".EE\n";
  page += ".SH SEE ALSO\n.BR vondrel (3),\n";
  if (!e.group.empty()) page += ".BR " + e.group + " (3),\n";
  if (e.name != "GetLastErrorText") page += ".BR GetLastErrorText (3),\n";
  page += ".BR vondrel (1)\n";
  return page;
}

// vondrel(3): the conventions of the file's comment, then every family with its exports.
std::string overview_page(const Header& h, const std::string& version, const std::string& date) {
  std::string brief = h.file_brief;
  if (!brief.empty())
    brief[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(brief[0])));
  if (!brief.empty() && brief.back() == '.') brief.pop_back();
  std::string page = title_line("vondrel", version, date);
  page += ".SH NAME\nvondrel \\- " + roff(brief) + "\n";
  page += ".SH SYNOPSIS\n.nf\n.B #include <vondrel.h>\n.fi\n";
  page += kLinkLine;
  page += ".SH DESCRIPTION\n";
  // The file comment's paragraphs and "- " list items, joined from their source lines.
  std::string current;
  bool item = false;
  auto flush = [&] {
    if (!trim(current).empty())
      page += (item ? ".IP \\(bu 2\n" : ".PP\n") + roff(plain(trim(current))) + "\n";
    current.clear();
  };
  for (const std::string& line : h.file_lines) {
    if (line.empty()) {
      flush();
      item = false;
    } else if (line.rfind("- ", 0) == 0) {
      flush();
      item = true;
      current = line.substr(2);
    } else {
      current += " " + line;
    }
  }
  flush();
  page += ".SH FAMILIES\nEach family has a page of its own, and each export one of its own.\n";
  for (const Group& g : h.groups) {
    page += ".TP\n.BR " + g.id + " (3)\n" + roff(g.title) + ": " + roff(g.brief) + "\n";
    std::string names;
    for (const std::string& n : g.names) names += (names.empty() ? "" : ", ") + n;
    page += ".br\n" + roff(names) + ".\n";
  }
  page += ".SH SEE ALSO\n";
  for (const Group& g : h.groups) page += ".BR " + g.id + " (3),\n";
  page += ".BR vondrel (1)\n";
  return page;
}

bool write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out);
}

int write_pages(const Header& h, const std::filesystem::path& folder, const std::string& version,
                const std::string& date) {
  std::filesystem::create_directories(folder);
  bool ok = write_file(folder / "vondrel.3", overview_page(h, version, date));
  for (const Entry& e : h.entries) {
    ok = ok && write_file(folder / (e.name + ".3"), export_page(e, version, date));
    if (e.name.rfind("vondrel_", 0) != 0)
      ok = ok && write_file(folder / ("vondrel_" + e.name + ".3"), ".so man3/" + e.name + ".3\n");
  }
  return ok ? 0 : 1;
}

// ---- The command's table.

int write_table(const Header& h, const std::string& path) {
  std::string table =
      "// Generated by tools/header_docs.cpp from include/vondrel.h; do not edit.\n";
  for (const Entry& e : h.entries)
    table += "VONDREL_DOC(" + c_literal(e.name) + ", " + c_literal(e.declaration) + ", " +
             c_literal(e.doc.brief) + ", " + c_literal(full_text(e.doc)) + ")\n";
  // Written only when it changed, so the command is not rebuilt for nothing.
  std::ifstream old(path);
  std::stringstream old_text;
  old_text << old.rdbuf();
  if (old && old_text.str() == table) return 0;
  return write_file(path, table) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool man = argc == 6 && std::string(argv[1]) == "--man";
  if (argc != 3 && !man) {
    std::cerr << "usage: header_docs <vondrel.h> <output.inc>\n"
                 "       header_docs --man <vondrel.h> <folder> <version> <date>\n";
    return 2;
  }
  const char* header_path = argv[man ? 2 : 1];
  std::ifstream in(header_path);
  if (!in) {
    std::cerr << "header_docs: cannot read " << header_path << "\n";
    return 1;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  Header h = read_header(buffer.str());
  return man ? write_pages(h, argv[3], argv[4], argv[5]) : write_table(h, argv[2]);
}
