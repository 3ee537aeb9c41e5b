/*
 * Reads any JSON text into a Value by looking at the first character of the next value and
 * recursing into arrays and objects. Writes a Value back by visiting whichever alternative it
 * holds and calling the matching Writer method. Containers are read with a fixed order of Reader
 * calls: begin, then next_element or next_key until it reports no more, then leave and the
 * matching end. A failure after the first peek goes through fix_position before false is returned.
 */
#include "json/value.hpp"

#include <utility>

namespace zintavel::json {

namespace {

bool read_value(Reader& r, Value& out) {
    // -1 means the input has ended; anything else is the first character of the value.
    int c = r.peek_value();
    bool ok = true;
    switch (c) {
        case -1:
            return r.fail_ahead("EOF while parsing a value");
        case 'n':
            ok = r.read_unit();
            out.v = std::monostate{};
            break;
        case 't':
        case 'f': {
            bool b = false;
            ok = r.read_bool(b);
            out.v = b;
            break;
        }
        case '"': {
            std::string s;
            ok = r.read_string(s);
            out.v = std::move(s);
            break;
        }
        case '[': {
            Value::Array items;
            ok = r.begin_seq();
            if (!ok) return false;
            bool first = true;
            while (ok) {
                bool has = false;
                ok = r.next_element(first, has);
                if (!ok || !has) break;
                items.emplace_back();
                ok = read_value(r, items.back());
            }
            r.leave();
            // end_seq comes first in the condition, so it still runs after a failed element, while
            // the earlier failure keeps ok false.
            ok = r.end_seq() && ok;
            out.v = std::move(items);
            break;
        }
        case '{': {
            Value::Object members;
            ok = r.begin_map();
            if (!ok) return false;
            bool first = true;
            std::string key;
            while (ok) {
                bool has = false;
                ok = r.next_key(first, key, has);
                if (!ok || !has) break;
                Value item;
                ok = r.object_colon() && read_value(r, item);
                // The key buffer is reused for each member; insert_or_assign copies it in, and a
                // repeated key replaces the earlier value.
                if (ok) members.insert_or_assign(key, std::move(item));
            }
            r.leave();
            ok = r.end_map() && ok;
            out.v = std::move(members);
            break;
        }
        default: {
            if (c != '-' && (c < '0' || c > '9')) return r.fail_ahead("expected value");
            Number n;
            ok = r.read_number_any(n);
            if (!ok) break;
            // A negative zero read as Signed is stored as unsigned 0, so "-0" and "0" compare
            // equal, since the defaulted == also compares which alternative is held.
            if (n.kind == Number::Unsigned)
                out.v = n.u;
            else if (n.kind == Number::Signed && n.i == 0)
                out.v = uint64_t{0};  // -0 is the integer 0
            else if (n.kind == Number::Signed)
                out.v = n.i;
            else
                out.v = n.f;
        }
    }
    if (!ok) r.fix_position();
    return ok;
}

}  // namespace

bool Codec<Value>::read(Reader& r, Value& out) {
    return read_value(r, out);
}

void Codec<Value>::write(Writer& w, const Value& value) {
    struct Visitor {
        Writer& w;
        void operator()(std::monostate) { w.null(); }
        void operator()(bool b) { w.boolean(b); }
        void operator()(uint64_t u) { w.unsigned_integer(u); }
        void operator()(int64_t i) { w.signed_integer(i); }
        void operator()(double d) { w.f64(d); }
        void operator()(const std::string& s) { w.string(s); }
        void operator()(const Value::Array& a) {
            w.begin_array();
            for (const auto& e : a) {
                w.element();
                Codec<Value>::write(w, e);
            }
            w.end_array();
        }
        void operator()(const Value::Object& o) {
            w.begin_object();
            for (const auto& [k, e] : o) {
                w.key(k);
                Codec<Value>::write(w, e);
            }
            w.end_object();
        }
    };
    // Objects come out in std::map key order, so keys are written sorted whatever order the text
    // gave them.
    std::visit(Visitor{w}, value.v);
}

}  // namespace zintavel::json
