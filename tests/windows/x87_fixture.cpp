// SPDX-License-Identifier: MIT
// Arithmetic on doubles built without the project's floating-point options:
// on 32-bit x86 the compiler's default keeps it in the x87 unit, and the x87
// check must report it (the check's own fixture, never linked into anything).
namespace kresl5_fixture {

double mixDefault(double a, double b, double c) { return a * b + c / a; }

} // namespace kresl5_fixture
