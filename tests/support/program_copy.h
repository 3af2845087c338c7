// A copy of a test program that a process of another user can run, wherever the checkout lies: the build tree may
// sit in a folder only its owner can enter (a home folder, a `mktemp -d` folder), so the program is copied into a
// temporary folder of its own that anyone may enter.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tavrel::test {

class ProgramCopy final {
public:
    // Copies `program`; error() says why when that failed.
    explicit ProgramCopy(const QString& program) : folder_(std::make_unique<QTemporaryDir>()) {
        if (!folder_->isValid()) {
            error_ = QStringLiteral("no temporary folder: ") + folder_->errorString();
            return;
        }
        const QString copy = folder_->filePath(QFileInfo(program).fileName());
        const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        if (!QFile::copy(program, copy) || !QFile::setPermissions(copy, everyone) ||
            !QFile::setPermissions(folder_->path(), everyone)) {
            error_ = QStringLiteral("cannot copy ") + program + QStringLiteral(" to ") + copy;
            return;
        }
        // Every folder on the way must let others pass, or the copy is as far out of reach as the original.
        for (QDir dir(folder_->path()); !dir.isRoot(); dir.cdUp()) {
            if (!QFileInfo(dir.path()).permission(QFile::ExeOther)) {
                error_ = QStringLiteral("other users cannot enter ") + dir.path() +
                         QStringLiteral("; point TMPDIR at a folder they can enter");
                return;
            }
        }
        path_ = copy;
    }

    // The copy's path; empty when it could not be made.
    const QString& path() const { return path_; }
    const QString& error() const { return error_; }

private:
    std::unique_ptr<QTemporaryDir> folder_;
    QString path_;
    QString error_;
};

} // namespace tavrel::test
