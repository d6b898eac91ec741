// Compile time of the ActionScript compiler, in source lines per second, on
// two inputs:
// - a generated program of about 50,000 lines in which no two classes or
//   method bodies are alike: a fixed-seed generator draws class shapes
//   (interfaces, inheritance chains with overrides, statics, accessors),
//   statement trees (every loop form, switch, try/catch/finally, labels,
//   closures) and expressions (every operator, literals of each kind, calls,
//   array and object literals, member and index access) at random;
// - the compiler's own test corpus (tools/as3c/tests/corpus), hand-written
//   programs that use the language's less common forms, each compiled as its
//   own program.

#include "tools/abc/AbcFile.h"
#include "tools/as3c/Compiler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes a random ActionScript program as text, one line at a time. Declarations are drawn first,
// then statements inside their bodies, then expressions inside those. What may be named at a given
// point is tracked in shared state: current_ for the class being written, params_ and locals_ for
// the function, packageFunctions_ for finished functions. Code that opens a scope has to set these
// and clear them again, or later text would name things that do not exist there. The program is
// compiled but not run, so endless recursion or odd values in it do no harm.
class ProgramGenerator {
public:
    explicit ProgramGenerator(uint64_t seed) : random_(seed) {}

    std::string generate(int targetLines, int* linesOut) {
        out_.clear();
        lines_ = 0;
        line("package bench {");
        indent_ = 1;
        int interfaces = 0;
        // The margin of 200 lines leaves room for the last declaration and the script code, which
        // adds at most 80 lines. The total is approximate: with a target of 50,000, declarations
        // stop once 49,800 lines are reached. The exact count goes to linesOut.
        while (lines_ < targetLines - 200) {
            if (pick(6) == 0) {
                interfaceDecl(interfaces++);
            } else {
                classDecl();
            }
            if (pick(4) == 0) packageFunction();
        }
        indent_ = 0;
        line("}");
        line("import bench.*;");
        // The script's own code: uses of what the package declared.
        for (int i = 0; i < 40 && !classes_.empty(); ++i) {
            // At this point current_ is null and locals_ and params_ are empty, so the arguments
            // below consist of literals, operators and calls to package functions.
            const ClassInfo& c = classes_[pick(classes_.size())];
            std::string v = "top" + std::to_string(i);
            line("var " + v + ":" + c.name + " = new " + c.name + "(" + args(c.ctorParams) + ");");
            if (!c.methods.empty()) {
                const Method& m = c.methods[pick(c.methods.size())];
                line("trace(" + v + "." + m.name + "(" + args(m.params) + "));");
            }
        }
        *linesOut = lines_;
        return out_;
    }

private:
    // A callable as its callers need to see it: the name, how many arguments to pass, and whether
    // the result can be used as a value.
    struct Method {
        std::string name;
        int params;
        std::string type;        // "int", "Number", "String", "void" or "*"
        std::string access = "public ";  // an override keeps it
        bool final = false;
    };
    // What later code may use of a finished class. A derived class starts from copies of these
    // lists, so a lookup need not walk up the chain. fields and fieldTypes are parallel.
    struct ClassInfo {
        std::string name;
        int ctorParams;
        std::vector<Method> methods;  // inherited ones included
        std::vector<std::string> fields;
        std::vector<std::string> fieldTypes;
        std::vector<std::string> implemented;
    };

    // n must not be 0, so callers check a list for emptiness first. The seed fixes the sequence of
    // draws; adding or removing a call shifts the later ones and changes the program being timed.
    size_t pick(size_t n) { return static_cast<size_t>(random_() % n); }
    bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }

    // Text must be a single line without a newline of its own, because lines_ goes up by one per
    // call and feeds the lines-per-second figure.
    void line(const std::string& text) {
        out_.append(static_cast<size_t>(indent_) * 4, ' ');
        out_ += text;
        out_ += '\n';
        lines_++;
    }

    // Identifiers from syllables, so that names differ in length and text.
    std::string word() {
        static const char* const kSyllables[] = {"ka", "lo", "mir", "ten", "vas", "qu", "zel", "dor", "pi",
                                                 "nex", "ul", "bra", "sto", "fen", "ic", "ar", "wo", "gly"};
        std::string w;
        int n = 1 + static_cast<int>(pick(3));
        for (int i = 0; i < n; ++i) w += kSyllables[pick(sizeof kSyllables / sizeof *kSyllables)];
        return w;
    }
    // The counter makes the name unique in the program, even when prefix and syllables repeat.
    // Ending in a digit, it cannot be a reserved word either.
    std::string fresh(const char* prefix) { return prefix + word() + std::to_string(counter_++); }

    std::string type() {
        static const char* const kTypes[] = {"int", "Number", "String", "*", "Array", "Object", "uint", "Boolean"};
        return kTypes[pick(8)];
    }
    // An initializer or assigned value of the declared type (the compiler
    // checks coercions between the built-in types).
    static std::string typed(const std::string& type, const std::string& value) {
        if (type == "*" || type == "Object") return value;
        if (type == "Array") return "[" + value + "]";
        return type + "(" + value + ")";
    }
    // Types that ++ and -- are applied to. An untyped * counts too, since its value is not known
    // until run time.
    static bool numeric(const std::string& type) {
        return type == "int" || type == "uint" || type == "Number" || type == "*";
    }

    std::string returnType() {
        static const char* const kTypes[] = {"int", "Number", "String", "void", "*"};
        return kTypes[pick(5)];
    }

    std::string stringLiteral() {
        // The doubled backslashes put an escape sequence into the generated source, not the
        // character itself, so the compiler's scanner has to decode it.
        static const char* const kFragments[] = {"a", "Tide", "\\n", "\\t", "\\\"q\\\"", " ", "\\u00e9", "well", "0x", "%"};
        std::string s = chance(50) ? "\"" : "'";
        const char quote = s[0];
        int n = static_cast<int>(pick(5));
        for (int i = 0; i < n; ++i) {
            std::string fragment = kFragments[pick(10)];
            // Only the double-quoted form uses the escaped quotes; between single quotes the
            // fragment becomes a plain q. With no fragments at all, the result is an empty
            // literal.
            if (quote == '\'' && fragment == "\\\"q\\\"") fragment = "q";
            s += fragment;
        }
        s += quote;
        return s;
    }

    std::string literal() {
        switch (pick(8)) {
        case 0: return std::to_string(pick(1000));
        // Decimal digits are valid hex digits too, so 10 to 98 followed by F gives numbers such as
        // 0x42F.
        case 1: return "0x" + std::to_string(10 + pick(89)) + "F";
        case 2: return std::to_string(pick(100)) + "." + std::to_string(pick(1000));
        case 3: return std::to_string(1 + pick(9)) + "e" + std::to_string(pick(20));
        case 4: return stringLiteral();
        case 5: return chance(50) ? "true" : "false";
        case 6: return chance(50) ? "null" : "NaN";
        default: return "-" + std::to_string(pick(50));
        }
    }

    // Each level passes depth - 1 down and depth 0 yields a leaf, so the recursion ends. One call
    // in four stops early, which varies the shape of the trees. Compound forms bring their own
    // brackets, so they can be nested without regard to operator precedence.
    std::string expr(int depth) {
        if (depth <= 0 || chance(25)) return leaf();
        switch (pick(14)) {
        case 0:
        case 1:
        case 2: {
            static const char* const kOps[] = {"+",  "-",  "*",  "/",  "%",   "&",  "|",   "^",  "<<",
                                               ">>", ">>>", "&&", "||", "==", "!=", "===", "!==", "<",
                                               ">",  "<=", ">="};
            // The spaces around the operator matter: a minus followed by the literal -5 must not
            // run together into a decrement.
            return "(" + expr(depth - 1) + " " + kOps[pick(21)] + " " + expr(depth - 1) + ")";
        }
        case 3: {
            static const char* const kUnary[] = {"!", "-", "~", "typeof ", "+"};
            // The parentheses keep a sign apart from a negative literal: -(-5), not --5.
            return std::string(kUnary[pick(5)]) + "(" + expr(depth - 1) + ")";
        }
        case 4: return "(" + expr(depth - 1) + " ? " + expr(depth - 1) + " : " + expr(depth - 1) + ")";
        case 5: {
            std::string items;
            int n = static_cast<int>(pick(5));
            for (int i = 0; i < n; ++i) items += (i ? ", " : "") + expr(depth - 1);
            return "[" + items + "]";
        }
        case 6: {
            std::string items;
            int n = static_cast<int>(pick(4));
            for (int i = 0; i < n; ++i) items += (i ? ", " : "") + word() + ": " + expr(depth - 1);
            return "{" + items + "}";
        }
        case 7: return "Math." + std::string(chance(50) ? "max" : "min") + "(" + expr(depth - 1) + ", " + expr(depth - 1) + ")";
        case 8: return "String(" + expr(depth - 1) + ").length";
        case 9: return "String(" + expr(depth - 1) + ").charAt(" + std::to_string(pick(4)) + ")";
        case 10:
            // Inherited methods and the class's own finished ones can be called. A void method has
            // no value to use in an expression, so drawing one falls through to a leaf.
            if (current_ && !current_->methods.empty()) {
                const Method& m = current_->methods[pick(current_->methods.size())];
                if (m.type != "void") return "this." + m.name + "(" + args(m.params, depth - 1) + ")";
            }
            return leaf();
        case 11:
            if (!packageFunctions_.empty()) {
                const Method& f = packageFunctions_[pick(packageFunctions_.size())];
                return f.name + "(" + args(f.params, depth - 1) + ")";
            }
            return leaf();
        case 12: return "(" + expr(depth - 1) + " is " + std::string(chance(50) ? "int" : "String") + ")";
        default: return "Number(" + expr(depth - 1) + ")";
        }
    }

    // A kind that is not available here, such as a parameter in a function without any, turns into
    // a literal. Literals are therefore more frequent in short or static functions.
    std::string leaf() {
        int kind = static_cast<int>(pick(4));
        if (kind == 0 && !locals_.empty()) return locals_[pick(locals_.size())];
        if (kind == 1 && !params_.empty()) return params_[pick(params_.size())];
        if (kind == 2 && current_ && !current_->fields.empty()) return "this." + current_->fields[pick(current_->fields.size())];
        return literal();
    }

    // A count of 0 gives an empty string, which suits a call without arguments. Commas go before
    // the second and later items.
    std::string args(int count, int depth = 1) {
        std::string s;
        for (int i = 0; i < count; ++i) s += (i ? ", " : "") + expr(depth);
        return s;
    }

    // Variables declared in a nested block stay listed after the block ends. That is valid because
    // ActionScript scopes var to the whole function, not to the block.
    void local(const std::string& name, const std::string& type) {
        locals_.push_back(name);
        localTypes_.push_back(type);
    }

    // Picks a local in 70% of cases when there is one, otherwise a field of the current class. An
    // empty result means there is no target, and *type is then left unset, so callers test the
    // string first.
    std::string assignable(std::string* type) {
        if (!locals_.empty() && chance(70)) {
            size_t i = pick(locals_.size());
            *type = localTypes_[i];
            return locals_[i];
        }
        if (current_ && !current_->fields.empty()) {
            size_t i = pick(current_->fields.size());
            *type = current_->fieldTypes[i];
            return "this." + current_->fields[i];
        }
        return "";
    }

    void block(int depth, int statements) {
        for (int i = 0; i < statements; ++i) statement(depth);
    }

    void statement(int depth) {
        // Kinds 0 to 3 contain no nested statements, so depth 0 is limited to them. That bounds
        // the nesting, since the compound kinds pass depth - 1 to their blocks.
        int kind = depth <= 0 ? static_cast<int>(pick(4)) : static_cast<int>(pick(17));
        switch (kind) {
        case 0: {
            std::string v = fresh("v");
            std::string t = type();
            line("var " + v + ":" + t + " = " + typed(t, expr(2)) + ";");
            // Registered after its own line is written, so the initializer cannot refer to the
            // variable being declared.
            local(v, t);
            return;
        }
        case 1: {
            std::string t;
            std::string target = assignable(&t);
            // With nothing to assign to, another simple statement is drawn. This ends because a
            // declaration and a trace need no target.
            if (target.empty()) return statement(0);
            static const char* const kAssign[] = {" += ", " -= ", " *= ", " |= ", " <<= ", " %= "};
            // Compound operators are kept for untyped targets. A typed one gets a plain assignment
            // converted to its type, since an expression of unknown type may not be accepted
            // there.
            if (t == "*")
                line(target + kAssign[pick(6)] + expr(2) + ";");
            else
                line(target + " = " + typed(t, expr(2)) + ";");
            return;
        }
        case 2: line("trace(" + args(1 + static_cast<int>(pick(3))) + ");"); return;
        case 3: {
            std::string t;
            std::string target = assignable(&t);
            if (target.empty() || !numeric(t)) return statement(0);
            line(target + (chance(50) ? "++;" : "--;"));
            return;
        }
        case 4: {
            line("if (" + expr(2) + ") {");
            nest([&] { block(depth - 1, 1 + static_cast<int>(pick(3))); });
            if (chance(40)) {
                line("} else if (" + expr(1) + ") {");
                nest([&] { block(depth - 1, 1); });
            }
            if (chance(50)) {
                line("} else {");
                nest([&] { block(depth - 1, 1 + static_cast<int>(pick(2))); });
            }
            line("}");
            return;
        }
        case 5: {
            std::string i = fresh("i");
            // The loop variable is registered before the body is generated, so the body can read
            // it and even assign to it.
            line("for (var " + i + ":int = 0; " + i + " < " + std::to_string(1 + pick(20)) + "; " + i + "++) {");
            local(i, "int");
            loop([&] { block(depth - 1, 1 + static_cast<int>(pick(3))); });
            line("}");
            return;
        }
        case 6: {
            std::string k = fresh("k");
            line("for (var " + k + ":String in " + expr(1) + ") {");
            local(k, "String");
            loop([&] { block(depth - 1, 1 + static_cast<int>(pick(2))); });
            line("}");
            return;
        }
        case 7: {
            std::string e = fresh("e");
            line("for each (var " + e + ":* in [" + args(1 + static_cast<int>(pick(4))) + "]) {");
            local(e, "*");
            loop([&] { block(depth - 1, 1 + static_cast<int>(pick(2))); });
            line("}");
            return;
        }
        case 8: {
            std::string n = fresh("n");
            // The counter is declared on a line of its own because the condition both tests and
            // lowers it.
            line("var " + n + ":int = " + std::to_string(pick(10)) + ";");
            local(n, "int");
            line("while (" + n + "-- > 0) {");
            loop([&] {
                block(depth - 1, 1 + static_cast<int>(pick(2)));
                if (chance(30)) line("if (" + expr(1) + ") continue;");
            });
            line("}");
            return;
        }
        case 9: {
            line("do {");
            loop([&] {
                block(depth - 1, 1);
                if (chance(50)) line("if (" + expr(1) + ") break;");
            });
            line("} while (" + expr(1) + " && false);");
            return;
        }
        case 10: {
            line("switch (" + expr(1) + ") {");
            // nest and not loop: a switch does not by itself permit continue, so loopDepth_ keeps
            // the value of the surrounding loops.
            nest([&] {
                int cases = 1 + static_cast<int>(pick(5));
                for (int c = 0; c < cases; ++c) {
                    // Integer labels do not collide: case 0 draws from 0 to 2, case 1 from 3 to 5,
                    // case 2 from 6 to 8.
                    line("case " + (chance(50) ? std::to_string(c * 3 + static_cast<int>(pick(3))) : stringLiteral()) + ":");
                    nest([&] {
                        block(depth - 1, 1);
                        // Without the break, control falls through to the next label, so both
                        // forms reach the compiler.
                        if (chance(70)) line("break;");
                    });
                }
                if (chance(60)) {
                    line("default:");
                    nest([&] { block(depth - 1, 1); });
                }
            });
            line("}");
            return;
        }
        case 11: {
            line("try {");
            nest([&] {
                block(depth - 1, 1 + static_cast<int>(pick(2)));
                if (chance(40)) line("throw new Error(" + stringLiteral() + ");");
            });
            // The catch variable is not added to the locals, since it exists only inside the catch
            // clause.
            std::string e = fresh("err");
            line("} catch (" + e + ":Error) {");
            nest([&] { line("trace(" + e + ".message);"); });
            if (chance(40)) {
                line("} finally {");
                nest([&] { block(depth - 1, 1); });
            }
            line("}");
            return;
        }
        case 12: {
            std::string f = fresh("fn");
            std::string a = fresh("a");
            line("var " + f + ":Function = function(" + a + ":int):int {");
            nest([&] {
                // The closure's parameter is valid only in its own body, so the lists are put back
                // afterwards. Outer locals stay visible inside, which makes the compiler handle
                // captured variables.
                std::vector<std::string> saved = locals_, savedTypes = localTypes_;
                local(a, "int");
                line("return " + a + " * " + std::to_string(1 + pick(9)) + " + int(" + expr(1) + ");");
                locals_ = saved;
                localTypes_ = savedTypes;
            });
            line("};");
            // Added after the closure is finished, so its body does not mention the variable that
            // will hold it.
            local(f, "Function");
            line("trace(" + f + "(" + std::to_string(pick(100)) + "));");
            return;
        }
        case 13: {
            std::string label = fresh("L");
            std::string i = fresh("j");
            line(label + ": for (var " + i + ":int = 0; " + i + " < 3; " + i + "++) {");
            local(i, "int");
            loop([&] {
                // The label is used only directly inside its own loop, where break can reach it.
                line("if (" + expr(1) + ") break " + label + ";");
                block(depth - 1, 1);
            });
            line("}");
            return;
        }
        case 14: {
            std::string o = fresh("o");
            line("var " + o + ":Object = " + expr(2) + ";");
            local(o, "Object");
            line(o + "[" + stringLiteral() + "] = " + expr(1) + ";");
            if (chance(50)) line("delete " + o + "." + word() + ";");
            return;
        }
        case 15:
            // break and continue need an enclosing loop. Outside one, a simple statement takes
            // their place.
            if (loopDepth_ > 0) {
                line(std::string("if (") + expr(1) + ") " + (chance(50) ? "break;" : "continue;"));
                return;
            }
            return statement(0);
        default: {
            std::string v = fresh("s");
            line("var " + v + ":String = " + stringLiteral() + " + " + expr(2) + ";");
            local(v, "String");
            return;
        }
        }
    }

    template <class F>
    void nest(F body) {
        indent_++;
        body();
        indent_--;
    }
    template <class F>
    void loop(F body) {
        loopDepth_++;
        nest(body);
        loopDepth_--;
    }

    // Appends to names without clearing it, so the caller empties the list first.
    std::string paramList(int count, std::vector<std::string>* names) {
        std::string s;
        for (int i = 0; i < count; ++i) {
            std::string p = fresh("p");
            names->push_back(p);
            s += (i ? ", " : "") + p + ":*";
            // Only the last parameter may get a default, because no required parameter can follow
            // an optional one. Callers still pass an argument for it.
            if (i == count - 1 && chance(30)) s += " = " + literal();
        }
        return s;
    }

    void methodBody(const std::string& resultType) {
        // Clearing at the start matters too: a constructor body leaves its locals behind, and they
        // must not show up in the method that follows.
        locals_.clear();
        localTypes_.clear();
        nest([&] {
            block(3, 2 + static_cast<int>(pick(6)));
            // The result is converted to the declared type. For void no branch applies and the
            // body simply ends.
            if (resultType == "int") line("return int(" + expr(2) + ");");
            else if (resultType == "Number") line("return Number(" + expr(2) + ");");
            else if (resultType == "String") line("return String(" + expr(2) + ");");
            else if (resultType == "*") line("return " + expr(2) + ";");
        });
        locals_.clear();
        localTypes_.clear();
    }

    // A method with the given signature; params_ names its parameters.
    void method(const std::string& modifiers, const Method& m) {
        params_.clear();
        std::vector<std::string> names;
        std::string list;
        for (int i = 0; i < m.params; ++i) {
            // The names are fixed as q0, q1 and so on, matching signatureOnly, so a method looks
            // the same in an interface, in an implementation and in an override.
            std::string p = "q" + std::to_string(i);
            names.push_back(p);
            list += (i ? ", " : "") + p + ":*";
        }
        params_ = names;
        line(modifiers + "function " + m.name + "(" + list + "):" + m.type + " {");
        methodBody(m.type);
        line("}");
        params_.clear();
    }

    void interfaceDecl(int index) {
        Method m{"iface" + std::to_string(index) + word(), static_cast<int>(pick(3)), "String"};
        std::string name = "I" + word() + std::to_string(index);
        line("public interface " + name + " {");
        nest([&] { line("function " + m.name + "(" + signatureOnly(m.params) + "):String;"); });
        line("}");
        // Recorded after its text is complete, so that classes generated later can implement it.
        interfaces_.push_back({name, m});
    }

    std::string signatureOnly(int params) {
        std::string s;
        for (int i = 0; i < params; ++i) s += (i ? ", " : "") + ("q" + std::to_string(i)) + ":*";
        return s;
    }

    void classDecl() {
        ClassInfo info;
        info.name = "C" + word() + std::to_string(classes_.size());
        const ClassInfo* base = nullptr;
        // The base is one of the latest five classes, which lets chains grow long. With 12 classes
        // the index is 11 minus 0 to 4, so 7 to 11. The pointer stays valid because classes_ does
        // not grow until the end of this function.
        if (!classes_.empty() && chance(55)) base = &classes_[classes_.size() - 1 - pick(std::min<size_t>(classes_.size(), 5))];
        std::string header = std::string(chance(15) ? "public dynamic class " : "public class ") + info.name;
        if (base) {
            header += " extends " + base->name;
            info.methods = base->methods;
            info.fields = base->fields;
            info.fieldTypes = base->fieldTypes;
        }
        const Interface* iface = nullptr;
        if (!interfaces_.empty() && chance(30)) {
            iface = &interfaces_[pick(interfaces_.size())];
            // A class whose base already implements the interface must not do so again: its method
            // would be written a second time without override. implemented holds the names
            // collected along the whole chain for this check.
            bool inherited = false;
            if (base)
                for (const std::string& i : base->implemented) inherited |= i == iface->name;
            if (inherited) iface = nullptr;
            else header += " implements " + iface->name;
        }
        if (base) info.implemented = base->implemented;
        if (iface) info.implemented.push_back(iface->name);
        line(header + " {");
        // current_ points at a local variable, so it has to be reset before info is moved into
        // classes_ and goes out of scope.
        current_ = &info;
        indent_++;

        int fieldCount = static_cast<int>(pick(5));
        // Held back until the constructor is written, so super's arguments and the constructor
        // body mention inherited fields only. None is private, so a derived class in the same
        // package can use them too.
        std::vector<std::string> ownFields, ownTypes;
        for (int i = 0; i < fieldCount; ++i) {
            std::string f = fresh("f");
            std::string t = type();
            static const char* const kAccess[] = {"public ", "protected ", "internal ", "public "};
            if (chance(20)) {
                // A static: used by name only where declared.
                line(std::string(kAccess[pick(4)]) + "static var " + f + ":" + t + " = " + typed(t, literal()) + ";");
                continue;
            }
            line(std::string(kAccess[pick(4)]) + "var " + f + ":" + t + " = " + typed(t, literal()) + ";");
            ownFields.push_back(f);
            ownTypes.push_back(t);
        }
        if (chance(30)) line("public static const " + fresh("K") + ":String = " + stringLiteral() + ";");

        // The constructor; a derived one passes its base's arguments on.
        info.ctorParams = static_cast<int>(pick(3));
        params_.clear();
        std::string list = paramList(info.ctorParams, &params_);
        line("public function " + info.name + "(" + list + ") {");
        nest([&] {
            // Generated while params_ holds the constructor's parameters, so those can be passed
            // on. The count has to match the base's.
            if (base) line("super(" + args(base->ctorParams) + ");");
            block(1, 1 + static_cast<int>(pick(3)));
        });
        line("}");
        params_.clear();
        info.fields.insert(info.fields.end(), ownFields.begin(), ownFields.end());
        info.fieldTypes.insert(info.fieldTypes.end(), ownTypes.begin(), ownTypes.end());

        if (chance(50)) {
            // Neither the property nor its private backing variable is recorded in info, so other
            // generated code does not use them.
            std::string prop = fresh("prop");
            std::string backing = fresh("b");
            line("private var " + backing + ":int = " + std::to_string(pick(100)) + ";");
            line("public function get " + prop + "():int { return " + backing + " * " + std::to_string(1 + pick(5)) + "; }");
            line("public function set " + prop + "(value:int):void { " + backing + " = value - " + std::to_string(pick(5)) + "; }");
        }

        // Overrides of inherited methods keep their signatures.
        size_t inherited = info.methods.size();
        for (size_t i = 0; i < inherited; ++i)
            if (!info.methods[i].final && chance(30)) method("override " + info.methods[i].access, info.methods[i]);
        if (iface) method("public ", iface->method);
        int own = 1 + static_cast<int>(pick(6));
        for (int i = 0; i < own; ++i) {
            Method m{fresh("m"), static_cast<int>(pick(4)), returnType()};
            static const char* const kAccess[] = {"public ", "protected ", "public ", "internal "};
            m.access = kAccess[pick(4)];
            m.final = chance(15);
            // The method joins the list only after its body is written, so it can call earlier
            // methods but not itself.
            method((m.final ? "final " : "") + m.access, m);
            info.methods.push_back(m);
        }
        if (chance(25)) {
            Method m{fresh("make"), 0, "String"};
            params_.clear();
            line("public static function " + m.name + "():String {");
            ClassInfo* saved = current_;
            current_ = nullptr;  // no this in a static method
            methodBody("String");
            current_ = saved;
            line("}");
        }
        indent_--;
        line("}");
        current_ = nullptr;
        // From here on the class can serve as a base and be instantiated by the script code. Until
        // now nothing else could refer to it.
        classes_.push_back(std::move(info));
    }

    void packageFunction() {
        // Runs between class declarations, when current_ is null, so the body makes no use of
        // this.
        Method f{fresh("fun"), static_cast<int>(pick(3)), returnType()};
        params_.clear();
        for (int i = 0; i < f.params; ++i) params_.push_back("q" + std::to_string(i));
        line("public function " + f.name + "(" + signatureOnly(f.params) + "):" + f.type + " {");
        methodBody(f.type);
        line("}");
        params_.clear();
        // A void function is still compiled but not recorded, because calls to these functions are
        // used as values in expressions.
        if (f.type != "void") packageFunctions_.push_back(f);
    }

    // The single method of an interface, kept so that an implementing class can repeat its
    // signature.
    struct Interface {
        std::string name;
        Method method;
    };

    std::mt19937_64 random_;
    std::string out_;
    int lines_ = 0;
    int indent_ = 0;
    int loopDepth_ = 0;
    uint64_t counter_ = 0;
    std::vector<ClassInfo> classes_;
    std::vector<Interface> interfaces_;
    std::vector<Method> packageFunctions_;
    ClassInfo* current_ = nullptr;
    std::vector<std::string> locals_;
    std::vector<std::string> localTypes_;
    std::vector<std::string> params_;
};

// Counts newline characters, so a last line without one is left out: "a\nb" gives 1.
int countLines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Compiles all programs once per iteration; lines is their total for one such pass. Each program
// needs at least one source, since the error message uses the name of the first.
void compileAll(benchmark::State& state, const std::vector<std::vector<tuvo::as3c::SourceFile>>& programs,
                int lines) {
    size_t blockBytes = 0;
    for (auto _ : state) {
        // Reset on each pass, so that block_bytes reports the output of a single pass and not a
        // sum over iterations.
        blockBytes = 0;
        for (const auto& sources : programs) {
            tuvo::as3c::Diagnostics diags;
            std::vector<uint8_t> out;
            if (!tuvo::as3c::compileProgram(sources, {}, out, diags)) {
                std::string message = sources[0].name + ": " +
                                      (diags.messages().empty() ? "compile failed" : diags.messages()[0]);
                // One failure ends the benchmark, since a rate over programs that were only partly
                // compiled would mean nothing.
                state.SkipWithError(message.c_str());
                return;
            }
            blockBytes += out.size();
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["lines"] = double(lines);
    // Lines times iterations over elapsed time: 50,000 lines in 10 iterations taking 2 seconds
    // give 250,000 per second.
    state.counters["lines_per_second"] =
        benchmark::Counter(double(lines) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["block_bytes"] = double(blockBytes);
}

void BM_CompileGeneratedSource(benchmark::State& state) {
    int lines = 0;
    // The fixed seed keeps the input the same from run to run, so timings can be compared.
    // Generation happens before the timed loop.
    ProgramGenerator generator(20261216);
    std::string src = generator.generate(50000, &lines);
    // For looking at the program: TUVO_AS3C_BENCH_SOURCE=path writes it there.
    if (const char* path = std::getenv("TUVO_AS3C_BENCH_SOURCE")) std::ofstream(path) << src;
    compileAll(state, {{{"bench.as", src}}}, lines);
}
BENCHMARK(BM_CompileGeneratedSource)->Unit(benchmark::kMillisecond);

void BM_CompileTestCorpus(benchmark::State& state) {
    std::vector<std::vector<tuvo::as3c::SourceFile>> programs;
    int lines = 0;
    std::vector<std::filesystem::path> files;
    // Subdirectories are not searched. TUVO_AS3C_CORPUS has to be defined by the build as the path
    // of the corpus.
    for (const auto& entry : std::filesystem::directory_iterator(TUVO_AS3C_CORPUS))
        if (entry.path().extension() == ".as") files.push_back(entry.path());
    // Directory iteration has no specified order, so sorting makes the programs compile in the
    // same order on each machine.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::string text;
        if (!tuvo::abc::readWholeFile(path.string(), text)) {
            state.SkipWithError(("cannot read " + path.string()).c_str());
            return;
        }
        lines += countLines(text);
        programs.push_back({{path.filename().string(), text}});
    }
    // Without this check an empty directory would time an empty loop and report it as a result.
    if (programs.empty()) {
        state.SkipWithError("no corpus files");
        return;
    }
    compileAll(state, programs, lines);
}
BENCHMARK(BM_CompileTestCorpus)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
