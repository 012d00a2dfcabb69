#pragma once

#include <QQuickItem>
#include <QString>

namespace tessovar::testing {

// Finds an item of a Qt Quick scene by its objectName, walking the visual tree: items made by
// QML or a Repeater are not always QObject children of their parent item.
inline QQuickItem* find_item(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = find_item(child, name)) {
            return found;
        }
    }
    return nullptr;
}

inline QQuickItem* find_item(QQuickItem* root, const char* name) {
    return find_item(root, QString::fromUtf8(name));
}

}  // namespace tessovar::testing
