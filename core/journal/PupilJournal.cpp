// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/PupilJournal.h"

#include "core/system/Errors.h"

void TPupilJournal::Open(IErrorBox& box) {
    try {
        journal_ = open_ ? open_() : TJournal::FromSchoolSetting();
    } catch (const EJournalSettingError& error) {
        // The school's journal is broken, not the pupil's test: said as a broken key is, and the
        // test goes on without a record.
        ShowHandlerError(box, error.what());
        journal_ = TJournal();
    } catch (const EKeySettingError& error) {
        // A setting file that cannot be read (the policy's or the one in force) leaves the
        // school's journal unknown: said at once, not only when a test is opened and the key
        // cannot be read either.
        ShowHandlerError(box, error.what());
        journal_ = TJournal();
    } catch (const std::exception& error) {
        ShowHandlerError(box, error.what());
        journal_ = TJournal();
    }
}
