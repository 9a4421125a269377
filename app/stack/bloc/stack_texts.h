#pragma once

#include "stack/bloc/stack_tool_state.h"

#include <QString>
#include <QStringList>

// What the "Stack Pictures" views say, in the application's language.
namespace stack_texts {

// The engine's stage ("Registering the frames").
QString stageText(stack::Stage stage);
// The busy line: the album being listed, the copy's percentage and file, or the stage with
// "frame n of N" (a percentage while integrating); "Cancelling..." once cancelled.
QString progressText(const StackToolState& state);
// The progress bar: 0..1000, or -1 while the amount of work is not known yet.
int progressPermille(const StackToolState& state);

// Why a frame is not in the stack, completing "<file> was left out: ".
QString issueText(stack::FrameIssue issue);
// "<file> was left out: <why>."; for English the engine's own words, which are the most exact.
QString leftOutSentence(const stack::FrameReport& frame);

// The report: frames used of all, the reference frame's stars and FWHM, the median FWHM of the
// frames used, the total exposure (when known), the rejected samples, the time, then one line
// per frame left out or weighted down, then the files that could not be copied.
QStringList reportLines(const stack::StackResult& result, const QStringList& copyFailures);

// The reference frame's file name, empty when there is none.
QString referenceName(const stack::StackResult& result);

}  // namespace stack_texts
