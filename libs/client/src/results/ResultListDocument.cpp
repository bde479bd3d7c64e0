/*
 * Holds an XML file in memory as a DOM tree and gives access to the child elements of its root by
 * position. Loading collects the element handles once; later reads and edits go through one
 * bounds-checked lookup. A QDomElement shares its node with the document, so an edit made through
 * a handle is part of what save() writes, and each edit rewrites the whole file at once.
 */
#include "vlt/client/results/ResultListDocument.h"

#include <QFile>
#include <QTextStream>

#include "vlt/core/AtomicFile.h"

namespace vlt::client {

bool ResultListDocument::load(const QString& path)
{
    m_path = path;
    m_document = QDomDocument();
    m_records.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !m_document.setContent(&file)) {
        // Start again from an empty document, so that attribute() and recordCount() report nothing
        // after a failed load.
        m_document = QDomDocument();
        return false;
    }
    // Records are never added or removed after the load: their positions are fixed.
    for (QDomElement e = m_document.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        m_records.push_back(e);
    }
    return true;
}

bool ResultListDocument::hasRecords() const
{
    return recordCount() > 0;
}

int ResultListDocument::recordCount() const
{
    return static_cast<int>(m_records.size());
}

QString ResultListDocument::attribute(const QString& name) const
{
    return m_document.documentElement().attribute(name);
}

QDomElement ResultListDocument::record(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_records.size()) {
        // A null element answers a bad index. QDom lookups on a null element give null or empty
        // results, which is why nodeValue() and hasNode() need no range check.
        return {};
    }
    return m_records[static_cast<std::size_t>(index)];
}

QString ResultListDocument::nodeAll(int index) const
{
    const QDomElement e = record(index);
    if (e.isNull()) {
        return {};
    }
    QString text;
    QTextStream stream(&text);
    // An indent of -1 adds no line breaks or spaces to the element's text.
    e.save(stream, -1);
    return text;
}

QString ResultListDocument::nodeValue(int index, QAnyStringView name) const
{
    return record(index).firstChildElement(name.toString()).text();
}

bool ResultListDocument::hasNode(int index, QAnyStringView name) const
{
    return !record(index).firstChildElement(name.toString()).isNull();
}

bool ResultListDocument::insertNode(int index, QAnyStringView name)
{
    QDomElement e = record(index);
    const QString tag = name.toString();
    if (e.isNull() || !e.firstChildElement(tag).isNull()) {
        return false;
    }
    e.appendChild(m_document.createElement(tag));
    return save();
}

bool ResultListDocument::setNodeValue(int index, QAnyStringView name, const QString& value)
{
    QDomElement child = record(index).firstChildElement(name.toString());
    if (child.isNull()) {
        return false;
    }
    // text() joins all text below an element, so the old children must go before the new value is
    // added.
    while (child.hasChildNodes()) {
        child.removeChild(child.firstChild());
    }
    child.appendChild(m_document.createTextNode(value));
    return save();
}

bool ResultListDocument::save()
{
    // A failed save keeps the change in memory; the next successful save writes it.
    return !m_path.isEmpty() && writeFileAtomically(m_path, m_document.toByteArray(2));
}

}  // namespace vlt::client
