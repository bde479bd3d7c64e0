/*
 * Opens a compound file held in memory and gives access to its entries by slash-separated path.
 * `open` prepares libgsf once, wraps the caller's bytes without copying them and keeps the input
 * and the root directory in a `Handle`. Lookups below the root go through `childAt`, which walks
 * down one name at a time and yields an owned reference, so no entry is cached between calls. A
 * missing entry or unreadable data comes back as an empty result.
 */
#include "OleStorage.h"

#include <mutex>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>

namespace vlt::extract::ole {
namespace {

// Why: libgsf logs a warning for each oddity of a damaged file; the outcome already says so.
void quietLog(const gchar* /*domain*/, GLogLevelFlags /*level*/, const gchar* /*message*/, gpointer /*data*/) {}

void initialiseOnce()
{
    static std::once_flag once;
    // The log handlers are set in the same once-only step as `gsf_init`, so opening many storages,
    // even from several threads, does not pile up handlers.
    std::call_once(once, [] {
        gsf_init();
        const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO
                                                        | G_LOG_LEVEL_DEBUG | G_LOG_LEVEL_CRITICAL);
        // libgsf logs without a domain of its own; nothing else in the helper uses glib.
        g_log_set_handler(nullptr, levels, &quietLog, nullptr);
        g_log_set_handler("libgsf:msole", levels, &quietLog, nullptr);
    });
}

// An owned GObject reference.
struct Unref
{
    void operator()(gpointer object) const
    {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};

using InputRef = std::unique_ptr<GsfInput, Unref>;

// The entry at `path` under `root`, walking one name per component.
InputRef childAt(GsfInfile* root, QStringView path)
{
    InputRef current;
    GsfInfile* dir = root;
    for (const QStringView part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (dir == nullptr) {
            return {};
        }
        const QByteArray name = part.toUtf8();
        InputRef next(gsf_infile_child_by_name(dir, name.constData()));
        if (!next) {
            return {};
        }
        current = std::move(next);
        dir = GSF_IS_INFILE(current.get()) ? GSF_INFILE(current.get()) : nullptr;
    }
    // Null for an empty path too, since no component was walked; the root itself is not returned.
    return current;
}

}  // namespace

struct OleStorage::Handle
{
    // Declared before `root`, so it is destroyed after it: members go in reverse order, and the
    // root reads from this input.
    InputRef memory;
    InputRef root;  // a GsfInfile

    [[nodiscard]] GsfInfile* infile() const { return GSF_INFILE(root.get()); }
};

OleStorage::OleStorage(std::unique_ptr<Handle> handle)
    : m_handle(std::move(handle))
{}

OleStorage::~OleStorage() = default;
OleStorage::OleStorage(OleStorage&&) noexcept = default;
OleStorage& OleStorage::operator=(OleStorage&&) noexcept = default;

std::optional<OleStorage> OleStorage::open(const QByteArray& bytes)
{
    initialiseOnce();
    auto handle = std::make_unique<Handle>();
    handle->memory.reset(gsf_input_memory_new(
        reinterpret_cast<const guint8*>(bytes.constData()), static_cast<gsf_off_t>(bytes.size()), FALSE));
    if (!handle->memory) {
        return std::nullopt;
    }
    GError* error = nullptr;
    GsfInfile* infile = gsf_infile_msole_new(handle->memory.get(), &error);
    if (error != nullptr) {
        g_error_free(error);
    }
    if (infile == nullptr) {
        return std::nullopt;
    }
    handle->root.reset(GSF_INPUT(infile));
    return OleStorage(std::move(handle));
}

QStringList OleStorage::names(const QString& storage) const
{
    InputRef child;
    GsfInfile* dir = m_handle->infile();
    if (!storage.isEmpty()) {
        child = childAt(dir, storage);
        dir = (child && GSF_IS_INFILE(child.get())) ? GSF_INFILE(child.get()) : nullptr;
    }
    QStringList result;
    if (dir == nullptr) {
        return result;
    }
    // For a stream the count is -1, so the loop does not run and the list is empty.
    const int count = gsf_infile_num_children(dir);
    for (int i = 0; i < count; ++i) {
        if (const char* name = gsf_infile_name_by_index(dir, i)) {
            result.append(QString::fromUtf8(name));
        }
    }
    return result;
}

bool OleStorage::has(QStringView path) const
{
    return static_cast<bool>(childAt(m_handle->infile(), path));
}

std::optional<QByteArray> OleStorage::read(QStringView path, qint64 maxBytes) const
{
    const InputRef stream = childAt(m_handle->infile(), path);
    // libgsf gives the streams of a compound file the infile type as well, so the type alone does
    // not tell them from storages; a child count of -1 does.
    if (!stream || (GSF_IS_INFILE(stream.get()) && gsf_infile_num_children(GSF_INFILE(stream.get())) >= 0)) {
        return std::nullopt;
    }
    const gsf_off_t size = gsf_input_size(stream.get());
    if (size < 0 || size > maxBytes) {
        return std::nullopt;
    }
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    // An empty stream skips the read and gives an empty array, which callers can tell from a
    // missing one.
    if (size > 0
        && gsf_input_read(stream.get(), static_cast<size_t>(size), reinterpret_cast<guint8*>(bytes.data()))
               == nullptr) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace vlt::extract::ole
