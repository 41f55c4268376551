<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>Tuvlan</name>
    <message>
        <source>Tuvlanのﾊﾞｰｼﾞｮﾝ情報</source>
        <extracomment>the About box's caption (template 100)</extracomment>
        <translation>About Tuvlan</translation>
    </message>
    <message>
        <source>Tuvlan のﾊﾞｰｼﾞｮﾝ情報(&amp;A)...</source>
        <extracomment>the system menu's About entry (string 101)</extracomment>
        <translation>&amp;About Tuvlan...</translation>
    </message>
    <message>
        <source>モノラル</source>
        <extracomment>radio button 1007, 41 dialog units wide</extracomment>
        <translation>Mono</translation>
    </message>
    <message>
        <source>ステレオ</source>
        <extracomment>radio button 1008, 43 dialog units wide</extracomment>
        <translation>Stereo</translation>
    </message>
    <message>
        <source>最初の無音部分を削除</source>
        <extracomment>check box 1025, 90 dialog units wide</extracomment>
        <translation>Drop leading silence</translation>
    </message>
    <message>
        <source>自動でトラックを分割</source>
        <extracomment>check box 1011, 81 dialog units wide</extracomment>
        <translation>Split into tracks</translation>
    </message>
    <message>
        <source>ノイズレベルの表示</source>
        <extracomment>check box 1026, 78 dialog units wide</extracomment>
        <translation>Show noise level</translation>
    </message>
    <message>
        <source>曲間</source>
        <extracomment>label of the gap slider, 16 dialog units wide</extracomment>
        <translation>Gap</translation>
    </message>
    <message>
        <source>ノイズ</source>
        <extracomment>label of the noise slider, 20 dialog units wide</extracomment>
        <translation>Noise</translation>
    </message>
    <message>
        <source>WAVEファイルを作成できませんでした</source>
        <extracomment>message: the track file could not be created</extracomment>
        <translation>The WAVE file could not be created</translation>
    </message>
    <message>
        <source>録音が開始できませんでした</source>
        <extracomment>message: the input could not be opened or started</extracomment>
        <translation>Recording could not be started</translation>
    </message>
    <message>
        <source>WAVEファイルに書き込めませんでした</source>
        <extracomment>message: a write to the track file failed</extracomment>
        <translation>The WAVE file could not be written</translation>
    </message>
    <message>
        <source>%1秒分の音声を録音できませんでした</source>
        <extracomment>message: audio lost; %1 is a number of seconds such as 1.5</extracomment>
        <translation>%1 seconds of audio could not be recorded</translation>
    </message>
    <message>
        <source>録音の入力が失われました</source>
        <extracomment>message: the input went away during a recording and did not come back</extracomment>
        <translation>The recording's input was lost</translation>
    </message>
    <message>
        <source>ファイル名が入力されていません</source>
        <extracomment>second line of the could-not-be-created message when the file box is empty</extracomment>
        <translation>No file name was given</translation>
    </message>
    <message>
        <source>Tuvlan records the default input into WAV files, track by track.

File: the file to record into; SELECT chooses it.
Speed Hz, Channel, Bits: the recording format.
最初の無音部分を削除: drop the silence at the start of each file.
自動でトラックを分割: start the next numbered file (Track001.wav, Track002.wav, ...) after a quiet gap. 曲間 sets how long the gap must be: %1 s at the left end, %2 s at 10, %3 s at the right end. ノイズ sets how sensitive the sound detection is.
ノイズレベルの表示: show the noise level instead of the peaks.
The lamp is bright while the input is quiet.

RECORD starts; STOP ends; NEXT FILE continues in the next numbered file without a gap; EXIT closes the recorder after completing the open file.
A recording stops by itself when a new file stays silent for about 20 seconds.</source>
        <extracomment>F1's help; %1, %2 and %3 are seconds such as 2.8</extracomment>
        <translation>Tuvlan records the default input into WAV files, track by track.

File: the file to record into; SELECT chooses it.
Speed Hz, Channel, Bits: the recording format.
Drop leading silence: drop the silence at the start of each file.
Split into tracks: start the next numbered file (Track001.wav, Track002.wav, ...) after a quiet gap. Gap sets how long the gap must be: %1 s at the left end, %2 s at 10, %3 s at the right end. Noise sets how sensitive the sound detection is.
Show noise level: show the noise level instead of the peaks.
The lamp is bright while the input is quiet.

RECORD starts; STOP ends; NEXT FILE continues in the next numbered file without a gap; EXIT closes the recorder after completing the open file.
A recording stops by itself when a new file stays silent for about 20 seconds.</translation>
    </message>
    <message>
        <source>無音</source>
        <extracomment>the silence lamp's name for screen readers while it is bright (quiet input)</extracomment>
        <translation>Silence</translation>
    </message>
    <message>
        <source>音あり</source>
        <extracomment>the silence lamp's name for screen readers while it is dim (sound present)</extracomment>
        <translation>Sound</translation>
    </message>
</context>
</TS>
