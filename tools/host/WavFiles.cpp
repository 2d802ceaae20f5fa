/*
 * Moves whole WAV files between disk and a float buffer through JUCE's WAV format classes. Both
 * functions return false at the first failing step they check and describe it in the error text.
 */
#include "WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

bool ReadWavFile(const juce::File& file, WavContents& contents, juce::String& error)
{
    if (!file.existsAsFile())
    {
        error = "no such file: " + file.getFullPathName();
        return false;
    }
    juce::WavAudioFormat wav;
    // The stream is handed over to the reader; true has JUCE delete it if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
    {
        error = "not a readable WAV file: " + file.getFullPathName();
        return false;
    }
    // Buffer sizes are int, so a longer file is refused before the casts below could cut its
    // length.
    if (reader->numChannels < 1 || reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        error = "unsupported WAV file (channels or length): " + file.getFullPathName();
        return false;
    }
    contents.sampleRate = reader->sampleRate;
    contents.audio.setSize((int) reader->numChannels, (int) reader->lengthInSamples);
    if (!reader->read(&contents.audio, 0, (int) reader->lengthInSamples, 0, true, true))
    {
        error = "could not read the samples of " + file.getFullPathName();
        return false;
    }
    return true;
}

bool WriteWavFile(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                  juce::String& error)
{
    file.getParentDirectory().createDirectory();
    // JUCE opens an existing file for appending, so old content has to go first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write a WAV file with these settings: " + file.getFullPathName();
        return false;
    }
    // Released only after the writer exists: until then the stream pointer still has to free it on
    // failure. The writer completes the WAV header when it is destroyed.
    stream.release(); // the writer owns it now
    if (!writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()))
    {
        error = "could not write the samples of " + file.getFullPathName();
        return false;
    }
    return true;
}
