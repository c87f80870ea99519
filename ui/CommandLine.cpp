// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CommandLine.h"

namespace {

QString Usage() {
    return QStringLiteral("Запуск: viradava-uchenik [ФАЙЛ_ТЕСТА]");
}

} // namespace

// On return at most one of TestPath and Error is set; with no arguments both stay empty.
TCommandLine ParseCommandLine(const QStringList& arguments) {
    TCommandLine result;
    QStringList paths;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        // Only the first "--" is dropped: "-- -- " yields a path named "--". A lone "-" before it
        // is refused as an option.
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) {
            // The first unknown option is enough to say; the test is not opened on a guess.
            result.Error = QStringLiteral("Неизвестный параметр командной строки: ") + argument +
                           QStringLiteral("\n") + Usage();
            return result;
        } else {
            paths << argument;
        }
    }
    // Counted after the loop, so an unknown option wins: "a b -x" reports -x, not two paths.
    if (paths.size() > 1) {
        result.Error = QStringLiteral("Можно открыть только один тест, а в командной строке их ") +
                       QString::number(paths.size()) + QStringLiteral(": ") +
                       paths.join(QStringLiteral(", ")) + QStringLiteral("\n") + Usage();
        return result;
    }
    // An empty argument counts as a path, so TestPath can hold an empty string.
    if (!paths.isEmpty())
        result.TestPath = paths.front();
    return result;
}
