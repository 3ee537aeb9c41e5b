// The usual visitor helper for std::visit over a set of lambdas.
#pragma once

namespace zintavel {

template <class... Ts>
struct overloaded : Ts... {
    using Ts::operator()...;
};
// Spelled out because clang 16 does not deduce aggregate bases.
template <class... Ts>
overloaded(Ts...) -> overloaded<Ts...>;

}  // namespace zintavel
