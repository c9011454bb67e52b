// Objects, components with an owner, events, and the string list.
#pragma once

#include "vcl/sysutils.h"

#include <functional>
#include <vector>

namespace vcl {

class TObject {
public:
    TObject() = default;
    TObject(const TObject &) = delete;
    TObject &operator=(const TObject &) = delete;
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject *Sender)>;

// A component is destroyed by its owner, after the components it owns.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent *AOwner);
    ~TComponent() override;

    TComponent *Owner() const { return owner_; }
    int ComponentCount() const { return int(components_.size()); }
    TComponent *Components(int index) const { return components_.at(std::size_t(index)); }
    // Destroys every owned component, the newest first.
    void DestroyComponents();

private:
    TComponent *owner_;
    std::vector<TComponent *> components_;
};

// An unsorted list of text lines.
class TStringList : public TObject {
public:
    int Count() const { return int(lines_.size()); }
    int Add(const String &line);
    void Clear() { lines_.clear(); }
    // Raise EStringListError for an index that has no line.
    const String &Strings(int index) const;
    void SetStrings(int index, const String &line);

    // The largest file LoadFromFile reads and SaveToFile replaces. A list
    // this program writes holds one path, and lists kept with more lines by
    // hand are far smaller than this (10 MB ones are tested); a larger file
    // is something else, whose reading would only cost memory and whose
    // replacing would lose it.
    static constexpr std::int64_t MaxFileBytes = std::int64_t(16) << 20;

    // Splits at CR LF, lone CR and lone LF; a NUL ends the text (nothing
    // after it is read); a final line break adds no empty line. Raises
    // EFOpenError, and EFileTooLarge for a file larger than MaxFileBytes
    // (the list is then left as it was).
    void LoadFromFile(const String &path);
    // Every line followed by CR LF. The old file is replaced in one step, so
    // a failed save leaves it as it was. Raises EFCreateError, and
    // EFileTooLarge when the file there is larger than MaxFileBytes.
    void SaveToFile(const String &path) const;

    void SetText(const String &text);
    String Text() const;

private:
    std::vector<String> lines_;
};

} // namespace vcl
