/*
 * Orders names by the collation of the default locale, with numeric mode on, and orders paths with
 * a cheaper character-by-character comparison. When the default locale is C, US English rules are
 * used in its place. ranks() turns each distinct text into a sort key once, sorts the keys, and
 * gives keys that compare equal the same rank. It keeps that call's keys for the next call and
 * drops them when the locale has changed.
 */
#include "NameOrder.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <vector>

namespace {

QLocale collationLocale()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

}  // namespace

NameOrder::NameOrder() : m_collator(collationLocale())
{
    m_collator.setNumericMode(true);
}

int NameOrder::compare(const QString& a, const QString& b) const
{
    return m_collator.compare(a, b);
}

int NameOrder::compareFiles(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // A run of digits on both sides is compared as a number: leading zeros are skipped, and a
        // longer run is larger. For "a10" against "a9", the runs "10" and "9" have lengths 2 and
        // 1, so the result is 1.
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            while (i < a.size() && a.at(i) == QLatin1Char('0'))
                ++i;
            while (j < b.size() && b.at(j) == QLatin1Char('0'))
                ++j;
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            if (ei - i != ej - j)
                return ei - i < ej - j ? -1 : 1;
            const int digits = QStringView(a).mid(i, ei - i).compare(QStringView(b).mid(j, ej - j));
            if (digits != 0)
                return digits;
            i = ei;
            j = ej;
            continue;
        }
        const QChar x = a.at(i).toLower(), y = b.at(j).toLower();
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // One string ended first, so the one that is a prefix of the other sorts first.
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // The strings are equal apart from case and leading zeros, as "a01" and "A1" are. Plain
    // comparison still orders them, so the result is 0 only for identical strings.
    return a.compare(b);
}

QCollatorSortKey NameOrder::key(const QString& text) const
{
    return m_collator.sortKey(text);
}

QCollatorSortKey NameOrder::keptKey(const QString& text) const
{
    const auto kept = m_keptSlot.constFind(text);
    // A text ranked by the last call reuses its stored key. Its slot indexes m_keptKeys because
    // both were set together.
    if (kept != m_keptSlot.cend())
        return m_keptKeys[size_t(kept.value())];
    return m_collator.sortKey(text);
}

QList<int> NameOrder::ranks(const QList<QString>& texts) const
{
    // Keys made for another language are of no use.
    const QLocale locale = collationLocale();
    if (m_collator.locale() != locale) {
        m_collator.setLocale(locale);
        m_collator.setNumericMode(true);
        m_keptSlot.clear();
        m_keptKeys.clear();
    }
    // Collate each distinct text once: a column of a music library repeats
    // the same artist, album and genre names many times over.
    QHash<QString, int> slotOf;
    std::vector<QCollatorSortKey> keys;
    QList<int> slotOfText;
    slotOfText.reserve(texts.size());
    for (const QString& text : texts) {
        auto it = slotOf.constFind(text);
        if (it == slotOf.constEnd()) {
            it = slotOf.insert(text, int(keys.size()));
            keys.push_back(keptKey(text));
        }
        slotOfText.append(it.value());
    }

    std::vector<int> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(),
              [&keys](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    std::vector<int> rankOfSlot(keys.size());
    int rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        // The rank grows only at a key strictly greater than the one before it. For "Bee", "ant",
        // "ant" the slots are Bee 0 and ant 1, and the result is 1, 0, 0.
        if (i > 0 && keys[size_t(order[i - 1])].compare(keys[size_t(order[i])]) < 0)
            ++rank;
        rankOfSlot[size_t(order[i])] = rank;
    }

    for (int& slot : slotOfText)
        slot = rankOfSlot[size_t(slot)];
    // Only this call's texts are kept: what a page no longer shows goes.
    m_keptSlot = std::move(slotOf);
    m_keptKeys = std::move(keys);
    return slotOfText;
}
