// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LayoutTables.h"

#include <vector>

namespace {

// Converted once, on first use, so that the windows and the tests share one copy of each table.
std::span<const TControlSpec> Converted(std::span<const Layout::TControlRow> rows,
                                        std::vector<TControlSpec>& controls) {
    // An empty vector means not converted yet, so each table is converted on its first call only.
    if (controls.empty()) {
        controls.reserve(rows.size());
        for (const Layout::TControlRow& row : rows)
            controls.push_back(ToControlSpec(row));
    }
    // The span points into the caller's vector, which must outlive it and not grow afterwards.
    return controls;
}

constexpr TWindowSpec ToWindowSpec(const Layout::TWindowRow& row) {
    // A zero client size becomes the invalid QSize(), which also counts as empty.
    const QSize client =
        row.Client == Layout::TSize{} ? QSize() : QSize(row.Client.W, row.Client.H);
    return {row.Caption, client, row.FontPx};
}

} // namespace

// constinit demands a value at compile time, so static initialisers elsewhere can read these
// whatever their order.
constinit const TWindowSpec Form1Window = ToWindowSpec(Layout::Form1Window);
constinit const TWindowSpec Form2Window = ToWindowSpec(Layout::Form2Window);
constinit const TWindowSpec Form31Window = ToWindowSpec(Layout::Form31Window);

std::span<const TControlSpec> Form1Layout() {
    // Static, so the returned span stays valid between calls; each table needs a vector of its
    // own.
    static std::vector<TControlSpec> controls;
    return Converted(Layout::Form1Controls, controls);
}
std::span<const TControlSpec> Form2Layout() {
    static std::vector<TControlSpec> controls;
    return Converted(Layout::Form2Controls, controls);
}
std::span<const TControlSpec> Form31Layout() {
    static std::vector<TControlSpec> controls;
    return Converted(Layout::Form31Controls, controls);
}
