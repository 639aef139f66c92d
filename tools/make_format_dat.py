#!/usr/bin/env python3
"""Writes data/format.dat, the shipped profile catalogue, from the table below.

Run from anywhere:  python3 tools/make_format_dat.py  (or pass an output path).

The reader counts lines, so every profile is written with exactly the same layout; only the
encoder lists and the trailing elements are optional there, and we always write them.

What the option builder does with each extension decides what a row may say:
  .mp4 / .m4v / .psp / .ipod   audio is always AAC; .mov takes AAC when the audio list's first
                               item is shown, so "aac" comes first in its lists
  .3gp / .3g2                  audio is forced to mono, 8000 Hz, 12.2 kbit/s; the container's own
                               audio codec (AMR) has no encoder, so "aac" is named; the h263
                               encoder only takes 128x96, 176x144 and 352x288, other sizes use mpeg4
  .mkv                         video is always libx264
  .wmv                         wmv2 + wmav2 are forced
  .ogg / .webm                 theora + vorbis / vp8 + vorbis are forced
  .flv / .swf                  sample rates 11025, 22050 or 44100
  .vcd .svcd .dvd .vob         -target presets; the norm comes from the profile's Norm
  audio bit rates              the builder writes 128k for anything below 64k or above 192k
  "mp3" means libmp3lame, "xvid" libxvid, "H264" libx264, "divx" mpeg4 with the DIVX tag (AVI only)

The "Today" page (Extra "today") is built by rules of its own:
  frame rate                   -N (the file's -N000) keeps the source's rate up to N fps
  "hevc", "av1", "vp9", "opus" libx265 tagged hvc1, the AV1 encoder the libraries have, libvpx-vp9,
                               libopus; Opus stays in MP4 and WebM keeps VP9 or AV1 with Opus
  every MP4                    fast start; fast encoder presets; BT.709 colour tags
  audio bit rates              any rate from 6 to 510 kbps is kept
"""

import os
import sys

PAGES = {"Lumia": 1, "Nseries": 2, "Xseries": 3, "Eseries": 4, "Asha": 5, "5series": 6,
         "Other": 7, "Video": 8, "Audio": 9, "HD": 10, "Web": 11, "Today": 12}

# ---------------------------------------------------------------------------------------------
# Panel lists shared by families of profiles. Where the default is "Smart Fit" (-1), "Smart Fit"
# comes first: the panel selects the first item when the default is not in the list.

FPS_SMART = "Smart Fit,30 fps,29.97 fps,25 fps,24 fps,23.976 fps,15 fps"
FPS_LOW = "15 fps,12 fps,20 fps,25 fps,Smart Fit"     # Series 30/40 phones
FPS_25 = "25 fps,24 fps,23.976 fps,15 fps,Smart Fit"
FPS_MPEG = "25 fps,29.97 fps,23.976 fps,24 fps,30 fps"  # frame rates MPEG-1/2 can carry
FPS_PAL = "25 fps"
FPS_NTSC = "29.97 fps"

AUDIO_KBPS = "64 kbps,96 kbps,112 kbps,128 kbps,160 kbps,192 kbps"
AUDIO_KBPS_AUTO = "Smart Fit," + AUDIO_KBPS
AMR_KBPS = "12.2 kbps"
SR_AAC = "44100 Hz,48000 Hz,32000 Hz,22050 Hz"
SR_MP3 = "44100 Hz,48000 Hz,32000 Hz,22050 Hz"
SR_FLASH = "44100 Hz,22050 Hz,11025 Hz"
SR_AC3 = "48000 Hz,44100 Hz,32000 Hz"
SR_MP2 = "44100 Hz,48000 Hz,32000 Hz"
SR_3GP = "8000 Hz"
SR_ANY = "Smart Fit,48000 Hz,44100 Hz,32000 Hz,22050 Hz"
CH_STEREO = "2 Channels Stereo,1 Channel Mono"
CH_MONO = "1 Channel Mono"
CH_SURROUND = "2 Channels Stereo,6 Channels,1 Channel Mono"
CH_ANY = "Smart Fit,2 Channels Stereo,1 Channel Mono"


def kbps(*values):
    return ",".join("%d kbps" % v for v in values)


def sizes(*pairs):
    return ",".join("%d*%d" % p for p in pairs) + ",Smart Fit"


class Row:
    """One profile. Rates in the table are in kbit/s and fps; the file wants bit/s and fps x 1000."""

    def __init__(self, page, icon, name, ext, size, venc, vkbps, fps, aenc, akbps, rate, ch,
                 note, resolutions, vbitrates, fpslist, venclist, aenclist,
                 abitrates=AUDIO_KBPS, rates=SR_AAC, chlist=CH_STEREO, norm=0, extra=""):
        self.page, self.icon, self.name, self.ext = page, icon, name, ext
        self.width, self.height = size
        self.venc, self.vkbps, self.fps = venc, vkbps, fps
        self.aenc, self.akbps, self.rate, self.ch = aenc, akbps, rate, ch
        self.note, self.resolutions, self.vbitrates, self.fpslist = note, resolutions, vbitrates, fpslist
        self.venclist, self.aenclist = venclist, aenclist
        self.abitrates, self.rates, self.chlist, self.norm, self.extra = abitrates, rates, chlist, norm, extra


ROWS = []


def add(*args, **kw):
    ROWS.append(Row(*args, **kw))


# ---------------------------------------------------------------------------------------------
# Phones. Sizes are the screen in landscape, the way video is watched on it.

def phone_h264(page, icon, name, size, vk, note, res, vbr, fps=-1, fpsl=FPS_SMART):
    """MP4 with H.264 and AAC: Windows Phone, Symbian^3 / Anna / Belle and MeeGo phones."""
    add(page, icon, name, ".mp4", size, "H264", vk, fps, "aac", 128, 44100, 2, note, res, vbr, fpsl,
        "H264,mpeg4", "aac", extra="phone")


def phone_mpeg4(page, icon, name, size, vk, note, res, vbr, fps=-1, fpsl=FPS_SMART, ak=128,
                venclist="mpeg4,H264"):
    """MP4 with MPEG-4 Part 2 and AAC: S60 3rd/5th edition and Series 40 phones, whose players
    take H.264 only in its baseline profile."""
    add(page, icon, name, ".mp4", size, "mpeg4", vk, fps, "aac", ak, 44100, 2, note, res, vbr, fpsl,
        venclist, "aac", extra="phone")


def phone_3gp(page, icon, name, size, venc, vk, note, res, vbr, ext=".3gp", fps=15, fpsl=FPS_LOW,
              venclist=None):
    """3GP/3G2: mono 8 kHz AAC at 12.2 kbit/s, the rate the container rule writes."""
    add(page, icon, name, ext, size, venc, vk, fps, "aac", 12.2, 8000, 1, note, res, vbr, fpsl,
        venclist or venc, "aac", abitrates=AMR_KBPS, rates=SR_3GP, chlist=CH_MONO, extra="phone")


WVGA = sizes((800, 480), (640, 360), (480, 272), (320, 240))
WXGA = sizes((1280, 768), (1280, 720), (800, 480), (640, 360))
FHD = sizes((1920, 1080), (1280, 720), (854, 480), (640, 360))
NHD = sizes((640, 360), (480, 270), (320, 240))
FWVGA = sizes((854, 480), (640, 360), (480, 270))
QVGA = sizes((320, 240), (176, 144))
WQVGA = sizes((400, 240), (320, 240), (176, 144))
VGA = sizes((640, 480), (320, 240))
QCIF = "176*144,128*96"

VBR_WVGA = kbps(600, 800, 1000, 1200, 1500, 2000) + ",Smart Fit"
VBR_WXGA = kbps(1200, 1500, 2000, 2500, 3000, 4000) + ",Smart Fit"
VBR_FHD = kbps(2500, 3000, 4000, 6000, 8000) + ",Smart Fit"
VBR_NHD = kbps(500, 768, 1000, 1200, 1500, 2000) + ",Smart Fit"
VBR_QVGA = kbps(256, 384, 512, 768) + ",Smart Fit"
VBR_LOW = kbps(96, 128, 192, 256)

# Lumia: Windows Phone 7.5 models have 800x480 screens; the 920, 928 and 1020 1280x768; the
# 1520, the Icon and the 2520 tablet 1920x1080. All play H.264 (up to High profile) with AAC.
for icon, model, os_name in [("LUMIA510", "510", "7.5"), ("LUMIA610", "610", "7.5"),
                             ("LUMIA610C", "610C", "7.5"), ("LUMIA710", "710", "7.5"),
                             ("LUMIA800", "800", "7.5"), ("LUMIA800C", "800C", "7.5"),
                             ("LUMIA810", "810", "8"), ("LUMIA820", "820", "8"),
                             ("LUMIA822", "822", "8"), ("LUMIA900", "900", "7.5")]:
    phone_h264("Lumia", icon, "Nokia Lumia " + model, (800, 480), 1200,
               "Windows Phone %s, 800x480 screen; H.264 and AAC in MP4" % os_name, WVGA, VBR_WVGA)
for icon, model in [("LUMIA920", "920"), ("LUMIA928", "928"), ("LUMIA1020", "1020")]:
    phone_h264("Lumia", icon, "Nokia Lumia " + model, (1280, 768), 2500,
               "Windows Phone 8, 1280x768 screen; H.264 and AAC in MP4", WXGA, VBR_WXGA)
phone_h264("Lumia", "LUMIA1520", "Nokia Lumia 1520", (1920, 1080), 4000,
           "Windows Phone 8, 6-inch 1920x1080 screen; H.264 and AAC in MP4", FHD, VBR_FHD)
phone_h264("Lumia", "LUMIAICON", "Nokia Lumia Icon", (1920, 1080), 4000,
           "Windows Phone 8, 5-inch 1920x1080 screen; H.264 and AAC in MP4", FHD, VBR_FHD)
phone_h264("Lumia", "LUMIA2520", "Nokia Lumia 2520", (1920, 1080), 4000,
           "Windows RT tablet, 10.1-inch 1920x1080 screen; H.264 and AAC in MP4", FHD, VBR_FHD)
phone_h264("Lumia", "LUMIA920", "Nokia Lumia 920 (720p)", (1280, 720), 2500,
           "720p for the 1280x768 screen without side bars of 16:9 sources", WXGA, VBR_WXGA)

# N-series.
phone_h264("Nseries", "N8", "Nokia N8", (640, 360), 1500,
           "Symbian^3, 640x360 screen; H.264 and AAC in MP4", NHD, VBR_NHD)
phone_h264("Nseries", "N9", "Nokia N9", (854, 480), 1500,
           "MeeGo, 854x480 screen; H.264 and AAC in MP4", FWVGA, VBR_WVGA)
phone_h264("Nseries", "N950", "Nokia N950", (854, 480), 1500,
           "MeeGo, 854x480 screen; H.264 and AAC in MP4", FWVGA, VBR_WVGA)
phone_mpeg4("Nseries", "N900", "Nokia N900", (800, 480), 1500,
            "Maemo 5, 800x480 screen; MPEG-4 and AAC in MP4", WVGA, VBR_WVGA)
phone_mpeg4("Nseries", "N97", "Nokia N97", (640, 360), 1000,
            "S60 5th edition, 640x360 screen; MPEG-4 and AAC in MP4", NHD, VBR_NHD)
phone_mpeg4("Nseries", "N97MINI", "Nokia N97 mini", (640, 360), 1000,
            "S60 5th edition, 640x360 screen; MPEG-4 and AAC in MP4", NHD, VBR_NHD)
phone_mpeg4("Nseries", "N86", "Nokia N86 8MP", (320, 240), 512,
            "S60 3rd edition FP2, 240x320 screen; MPEG-4 and AAC in MP4", QVGA, VBR_QVGA)
add("Nseries", "N810", "Nokia N810", ".avi", (400, 240), "xvid", 500, 25, "mp3", 128, 44100, 2,
    "Maemo internet tablet, 800x480 screen; its player is smooth with 400x240 MPEG-4 in AVI with MP3",
    sizes((400, 240), (352, 208), (320, 240)), kbps(300, 400, 500, 700, 900), FPS_25,
    "xvid,mpeg4,divx", "mp3", rates=SR_MP3, extra="phone")

# X-series.
phone_3gp("Xseries", "X1", "Nokia X1-01", (160, 128), "mpeg4", 128,
          "Series 30, 128x160 screen; MPEG-4 in 3GP", "160*128,176*144", VBR_LOW)
phone_mpeg4("Xseries", "X2", "Nokia X2-00", (320, 240), 384,
            "Series 40, 240x320 screen; MPEG-4 and AAC in MP4", QVGA, VBR_QVGA, fps=15, fpsl=FPS_LOW)
phone_mpeg4("Xseries", "X3", "Nokia X3-00", (320, 240), 384,
            "Series 40, 240x320 screen; MPEG-4 and AAC in MP4", QVGA, VBR_QVGA, fps=15, fpsl=FPS_LOW)
phone_3gp("Xseries", "X3", "Nokia X3-00 (3GP)", (176, 144), "h263", 192,
          "Series 40; H.263 in 3GP for the smallest files", QCIF, VBR_LOW, venclist="h263,mpeg4")
phone_mpeg4("Xseries", "X5", "Nokia X5-01", (320, 240), 512,
            "S60 3rd edition FP2, 320x240 screen; MPEG-4 and AAC in MP4", QVGA, VBR_QVGA)
phone_mpeg4("Xseries", "X6", "Nokia X6", (640, 360), 1000,
            "S60 5th edition, 640x360 screen; MPEG-4 and AAC in MP4", NHD, VBR_NHD)
phone_h264("Xseries", "X7", "Nokia X7-00", (640, 360), 1500,
           "Symbian Anna, 640x360 screen; H.264 and AAC in MP4", NHD, VBR_NHD)

# E-series.
phone_mpeg4("Eseries", "E5", "Nokia E5-00", (320, 240), 512,
            "S60 3rd edition FP2, 320x240 screen; MPEG-4 and AAC in MP4", QVGA, VBR_QVGA)
phone_h264("Eseries", "E6", "Nokia E6-00", (640, 480), 1200,
           "Symbian Anna, 640x480 screen; H.264 and AAC in MP4", VGA, VBR_NHD)
phone_mpeg4("Eseries", "E66", "Nokia E66", (320, 240), 512,
            "S60 3rd edition FP1, 240x320 screen; MPEG-4 and AAC in MP4", QVGA, VBR_QVGA)
phone_h264("Eseries", "E7", "Nokia E7-00", (640, 360), 1500,
           "Symbian^3, 640x360 screen; H.264 and AAC in MP4", NHD, VBR_NHD)
phone_mpeg4("Eseries", "E7", "Nokia E7-00 (MPEG-4)", (640, 360), 1200,
            "MPEG-4 for older players the files are shared with", NHD, VBR_NHD)
phone_mpeg4("Eseries", "E73", "Nokia E73 Mode", (320, 240), 512,
            "S60 3rd edition FP2, 320x240 screen; MPEG-4 and AAC in MP4", QVGA, VBR_QVGA)
phone_3gp("Eseries", "E73", "Nokia E73 Mode (3GP)", (176, 144), "h263", 192,
          "H.263 in 3GP for sending by MMS", QCIF, VBR_LOW, venclist="h263,mpeg4")

# Asha (Series 40).
phone_mpeg4("Asha", "ASHA201", "Nokia Asha 201", (320, 240), 384,
            "Series 40, 320x240 screen; MPEG-4 and AAC in MP4", QVGA, VBR_QVGA, fps=15, fpsl=FPS_LOW)
phone_mpeg4("Asha", "ASHA300", "Nokia Asha 300", (320, 240), 384,
            "Series 40 touch and type, 240x320 screen; MPEG-4 and AAC in MP4", QVGA, VBR_QVGA,
            fps=15, fpsl=FPS_LOW)
phone_3gp("Asha", "ASHA300", "Nokia Asha 300 (3GP)", (176, 144), "h263", 192,
          "Series 40; H.263 in 3GP for sending by MMS", QCIF, VBR_LOW, venclist="h263,mpeg4")
phone_mpeg4("Asha", "ASHA302", "Nokia Asha 302", (320, 240), 384,
            "Series 40, 320x240 screen; MPEG-4 and AAC in MP4", QVGA, VBR_QVGA, fps=15, fpsl=FPS_LOW)
phone_mpeg4("Asha", "ASHA309", "Nokia Asha 309", (400, 240), 512,
            "Series 40 full touch, 240x400 screen; MPEG-4 and AAC in MP4", WQVGA, VBR_QVGA,
            fps=25, fpsl=FPS_25)
phone_mpeg4("Asha", "ASHA311", "Nokia Asha 311", (400, 240), 512,
            "Series 40 full touch, 240x400 screen; MPEG-4 and AAC in MP4", WQVGA, VBR_QVGA,
            fps=25, fpsl=FPS_25)
phone_3gp("Asha", "ASHA311", "Nokia Asha 311 (3GP)", (400, 240), "mpeg4", 256,
          "MPEG-4 in 3GP at the full 240x400 screen", "400*240,320*240,176*144", kbps(128, 192, 256, 384))

# 5-series (XpressMusic).
phone_mpeg4("5series", "N5230", "Nokia 5230", (640, 360), 1000,
            "S60 5th edition, 640x360 screen; MPEG-4 and AAC in MP4", NHD, VBR_NHD)
phone_mpeg4("5series", "N5530", "Nokia 5530 XpressMusic", (640, 360), 1000,
            "S60 5th edition, 640x360 screen; MPEG-4 and AAC in MP4", NHD, VBR_NHD)
phone_mpeg4("5series", "N5630", "Nokia 5630 XpressMusic", (320, 240), 512,
            "S60 3rd edition FP2, 240x320 screen; MPEG-4 and AAC in MP4", QVGA, VBR_QVGA)
phone_mpeg4("5series", "N5700", "Nokia 5700 XpressMusic", (320, 240), 384,
            "S60 3rd edition FP1, 240x320 screen; MPEG-4 and AAC in MP4", QVGA, VBR_QVGA)
phone_mpeg4("5series", "N5800", "Nokia 5800 XpressMusic", (640, 360), 1000,
            "S60 5th edition, 640x360 screen; MPEG-4 and AAC in MP4", NHD, VBR_NHD)

# Other phones.
phone_mpeg4("Other", "C2", "Nokia C2-01", (320, 240), 384,
            "Series 40, 240x320 screen; MPEG-4 and AAC in MP4", QVGA, VBR_QVGA, fps=15, fpsl=FPS_LOW)
phone_h264("Other", "C6", "Nokia C6-01", (640, 360), 1500,
           "Symbian^3, 640x360 screen; H.264 and AAC in MP4", NHD, VBR_NHD)
phone_h264("Other", "C7", "Nokia C7-00", (640, 360), 1500,
           "Symbian^3, 640x360 screen; H.264 and AAC in MP4", NHD, VBR_NHD)
phone_h264("Other", "702T", "Nokia 702T", (640, 360), 1500,
           "Symbian Belle, 640x360 screen; H.264 and AAC in MP4", NHD, VBR_NHD)
phone_h264("Other", "T7", "Nokia T7-00", (640, 360), 1500,
           "Symbian Anna, 640x360 screen; H.264 and AAC in MP4", NHD, VBR_NHD)
phone_h264("Other", "ORO", "Nokia Oro", (640, 360), 1500,
           "Symbian Belle, 640x360 screen; H.264 and AAC in MP4", NHD, VBR_NHD)
phone_h264("Other", "PUREVIEW808", "Nokia 808 PureView", (640, 360), 1500,
           "Symbian Belle, 640x360 screen; H.264 and AAC in MP4", NHD, VBR_NHD)
phone_h264("Other", "PUREVIEW808", "Nokia 808 PureView (1080p)", (1920, 1080), 8000,
           "Full HD for playing on a television over HDMI", FHD, VBR_FHD)
phone_h264("Other", "N603", "Nokia 603", (640, 360), 1500,
           "Symbian Belle, 640x360 screen; H.264 and AAC in MP4", NHD, VBR_NHD)
phone_h264("Other", "N700", "Nokia 700", (640, 360), 1500,
           "Symbian Belle, 640x360 screen; H.264 and AAC in MP4", NHD, VBR_NHD)
phone_h264("Other", "N701", "Nokia 701", (640, 360), 1500,
           "Symbian Belle, 640x360 screen; H.264 and AAC in MP4", NHD, VBR_NHD)
phone_3gp("Other", "N3110", "Nokia 3110 classic", (160, 128), "mpeg4", 128,
          "Series 40, 128x160 screen; MPEG-4 in 3GP", "160*128,176*144", VBR_LOW)
phone_3gp("Other", "N3050", "Series 40 phones, 3GP (176x144)", (176, 144), "h263", 128,
          "Older Series 40 phones: H.263 at QCIF in 3GP", QCIF, VBR_LOW, venclist="h263,mpeg4")
phone_mpeg4("Other", "N3070", "Series 40 phones, MP4 (320x240)", (320, 240), 384,
            "Series 40 phones with a QVGA screen: MPEG-4 and AAC in MP4", QVGA, VBR_QVGA,
            fps=15, fpsl=FPS_LOW)
phone_mpeg4("Other", "N3080", "Series 40 touch phones, MP4 (400x240)", (400, 240), 512,
            "Series 40 full touch phones with a 240x400 screen", WQVGA, VBR_QVGA, fps=25, fpsl=FPS_25)
phone_3gp("Other", "N3090", "Series 40 phones, 3G2 (176x144)", (176, 144), "mpeg4", 128,
          "MPEG-4 in 3G2 for CDMA networks", QCIF, VBR_LOW, ext=".3g2")
phone_3gp("Other", "OTHERS", "Other phones, 3GP (352x288)", (352, 288), "h263", 384,
          "Any phone with a 3GP player: H.263 at CIF", "352*288,176*144", kbps(256, 384, 512),
          venclist="h263,mpeg4")
phone_mpeg4("Other", "OTHERS", "Other phones, MP4 (320x240)", (320, 240), 384,
            "Any phone with an MP4 player and a QVGA screen", QVGA, VBR_QVGA)
phone_h264("Other", "OTHERS", "Other smartphones, MP4 (480x320)", (480, 320), 768,
           "Smartphones with a 480x320 screen", sizes((480, 320), (320, 240)), VBR_NHD)
phone_h264("Other", "OTHERS", "Other smartphones, MP4 (800x480)", (800, 480), 1200,
           "Smartphones with an 800x480 screen", WVGA, VBR_WVGA)
phone_h264("Other", "OTHERS", "Other smartphones, MP4 (1280x720)", (1280, 720), 2500,
           "Smartphones with a 720p screen", sizes((1280, 720), (854, 480), (640, 360)), VBR_WXGA)

# ---------------------------------------------------------------------------------------------
# Generic video.

SD_SIZES = sizes((640, 480), (640, 360), (480, 360), (320, 240))
SD16_SIZES = sizes((640, 360), (854, 480), (480, 270), (320, 180))
VBR_SD = kbps(500, 768, 1000, 1200, 1500, 2000) + ",Smart Fit"

add("Video", "MP4", "MP4 Video (H.264/AAC)", ".mp4", (640, 360), "H264", 1000, -1, "aac", 128, 44100, 2,
    "The most widely played format", SD16_SIZES, VBR_SD, FPS_SMART, "H264,mpeg4,xvid", "aac", extra="video")
add("Video", "MP4", "MP4 Video (MPEG-4/AAC)", ".mp4", (640, 480), "mpeg4", 1200, -1, "aac", 128, 44100, 2,
    "MPEG-4 Part 2 for older players", SD_SIZES, VBR_SD, FPS_SMART, "mpeg4,xvid,H264", "aac", extra="video")
add("Video", "M4V", "M4V Video (H.264/AAC)", ".m4v", (640, 360), "H264", 1000, -1, "aac", 128, 44100, 2,
    "MPEG-4 video as Apple players name it", SD16_SIZES, VBR_SD, FPS_SMART, "H264,mpeg4", "aac", extra="video")
add("Video", "MOV", "MOV QuickTime Video", ".mov", (640, 360), "H264", 1000, -1, "aac", 128, 44100, 2,
    "QuickTime with H.264 and AAC", SD16_SIZES, VBR_SD, FPS_SMART, "H264,mpeg4", "aac,ac3,pcm_s16le",
    extra="video")
add("Video", "AVI", "AVI Video (XviD/MP3)", ".avi", (640, 480), "xvid", 1200, -1, "mp3", 128, 44100, 2,
    "XviD with MP3 for DVD players and set-top boxes", SD_SIZES, VBR_SD, FPS_SMART,
    "xvid,divx,mpeg4,H264", "mp3,ac3,mp2,pcm_s16le", rates=SR_MP3, extra="video")
add("Video", "AVI", "AVI Video (DivX/MP3)", ".avi", (640, 480), "divx", 1200, -1, "mp3", 128, 44100, 2,
    "MPEG-4 tagged DIVX for players that look for that tag", SD_SIZES, VBR_SD, FPS_SMART,
    "divx,xvid,mpeg4", "mp3,ac3,mp2", rates=SR_MP3, extra="video")
add("Video", "AVI", "AVI Video (H.264/MP3)", ".avi", (1280, 720), "H264", 2500, -1, "mp3", 160, 44100, 2,
    "H.264 in AVI", sizes((1280, 720), (854, 480), (640, 360)), VBR_WXGA, FPS_SMART, "H264,xvid,mpeg4",
    "mp3,ac3", rates=SR_MP3, extra="video")
add("Video", "WMV", "WMV Video (Windows Media)", ".wmv", (640, 480), "wmv2", 1200, -1, "wmav2", 128, 44100, 2,
    "Windows Media Video 8 with WMA", SD_SIZES, VBR_SD, FPS_SMART, "wmv2", "wmav2", extra="video")
add("Video", "WMV", "WMV Video (640x360)", ".wmv", (640, 360), "wmv2", 1000, -1, "wmav2", 128, 44100, 2,
    "Windows Media for wide sources", SD16_SIZES, VBR_SD, FPS_SMART, "wmv2", "wmav2", extra="video")
add("Video", "ASF", "ASF Video", ".asf", (320, 240), "wmv2", 512, -1, "wmav2", 96, 44100, 2,
    "Advanced Systems Format with Windows Media 8", sizes((320, 240), (640, 480)), VBR_QVGA, FPS_SMART,
    "wmv2,msmpeg4", "wmav2", extra="video")
add("Video", "MKV", "MKV Video (H.264/AC3)", ".mkv", (640, 360), "H264", 1000, -1, "ac3", 192, 48000, 2,
    "Matroska with H.264 and AC-3; subtitles are kept", SD16_SIZES, VBR_SD, FPS_SMART, "H264",
    "ac3,aac,mp3,libvorbis,flac", rates=SR_AC3, chlist=CH_SURROUND, extra="video")
add("Video", "3GP", "3GP Video (176x144)", ".3gp", (176, 144), "h263", 128, 15, "aac", 12.2, 8000, 1,
    "H.263 in 3GP for any phone", QCIF, VBR_LOW, FPS_LOW, "h263,mpeg4", "aac",
    abitrates=AMR_KBPS, rates=SR_3GP, chlist=CH_MONO, extra="video")
add("Video", "3GP", "3GP Video (320x240)", ".3gp", (320, 240), "mpeg4", 384, 15, "aac", 12.2, 8000, 1,
    "MPEG-4 in 3GP", QVGA, VBR_QVGA, FPS_LOW, "mpeg4,H264", "aac",
    abitrates=AMR_KBPS, rates=SR_3GP, chlist=CH_MONO, extra="video")
add("Video", "3GP2", "3G2 Video (176x144)", ".3g2", (176, 144), "mpeg4", 128, 15, "aac", 12.2, 8000, 1,
    "MPEG-4 in 3G2 for CDMA phones", QCIF, VBR_LOW, FPS_LOW, "mpeg4,h263", "aac",
    abitrates=AMR_KBPS, rates=SR_3GP, chlist=CH_MONO, extra="video")
add("Video", "MPG", "MPEG-1 Video", ".mpg", (352, 288), "mpeg1video", 1150, 25, "mp2", 192, 44100, 2,
    "MPEG-1 with MPEG audio layer 2", sizes((352, 288), (352, 240), (320, 240)), kbps(768, 1150, 1500, 2000),
    FPS_MPEG, "mpeg1video,mpeg2video", "mp2,mp3", rates=SR_MP2, extra="video")
add("Video", "MPG", "MPEG-2 Video", ".mpg", (720, 576), "mpeg2video", 6000, 25, "mp2", 192, 48000, 2,
    "MPEG-2 with MPEG audio layer 2", sizes((720, 576), (720, 480), (640, 480)), kbps(3000, 4000, 6000, 8000),
    FPS_MPEG, "mpeg2video,mpeg1video", "mp2,ac3", rates=SR_MP2, extra="video")
add("Video", "OGG", "OGG Video (Theora/Vorbis)", ".ogg", (640, 360), "libtheora", 1000, -1, "libvorbis", 128,
    44100, 2, "Free formats: Theora video and Vorbis audio", SD16_SIZES, VBR_SD, FPS_SMART, "libtheora",
    "libvorbis", extra="video")
add("Video", "DV", "DV Video (PAL)", ".dv", (720, 576), "dvvideo", 25000, 25, "pcm_s16le", 128, 48000, 2,
    "Digital Video for editing; 720x576 at 25 fps",
    "720*576", kbps(25000), FPS_PAL, "dvvideo", "pcm_s16le", rates="48000 Hz", chlist="2 Channels Stereo",
    extra="video")

# Disc targets: the builder writes -target with the norm of the profile's Norm (1 PAL, 2 NTSC).
for norm, tv, fps, fpsl in [(1, "PAL", 25, FPS_PAL), (2, "NTSC", 29.97, FPS_NTSC)]:
    h = 288 if norm == 1 else 240
    add("Video", "MPG", "VCD (%s)" % tv, ".vcd", (352, h), "mpeg1video", 1150, fps, "mp2", 192, 44100, 2,
        "Video CD: MPEG-1 at 1150 kbit/s with MPEG audio", "352*%d" % h, kbps(1150), fpsl, "mpeg1video",
        "mp2", abitrates=kbps(192), rates="44100 Hz", chlist="2 Channels Stereo", norm=norm, extra="disc")
    h = 576 if norm == 1 else 480
    add("Video", "MPG", "SVCD (%s)" % tv, ".svcd", (480, h), "mpeg2video", 2040, fps, "mp2", 192, 44100, 2,
        "Super Video CD: MPEG-2 with MPEG audio", "480*%d" % h, kbps(1500, 2040), fpsl, "mpeg2video", "mp2",
        abitrates=kbps(128, 192), rates="44100 Hz", norm=norm, extra="disc")
    add("Video", "MPG", "DVD (%s)" % tv, ".dvd", (720, h), "mpeg2video", 6000, fps, "ac3", 192, 48000, 2,
        "DVD-Video MPEG-2 program stream with AC-3", "720*%d" % h, kbps(4000, 5000, 6000, 8000), fpsl,
        "mpeg2video", "ac3", abitrates=kbps(128, 160, 192), rates="48000 Hz", chlist=CH_SURROUND, norm=norm,
        extra="disc")
    add("Video", "MPG", "VOB (%s)" % tv, ".vob", (720, h), "mpeg2video", 6000, fps, "ac3", 192, 48000, 2,
        "DVD video object for authoring", "720*%d" % h, kbps(4000, 5000, 6000, 8000), fpsl, "mpeg2video",
        "ac3", abitrates=kbps(128, 160, 192), rates="48000 Hz", chlist=CH_SURROUND, norm=norm, extra="disc")

add("Video", "MP4", "PSP Video", ".psp", (320, 240), "mpeg4", 768, 14.985, "aac", 128, 24000, 2,
    "PlayStation Portable: MPEG-4 and AAC at 320x240, 15000/1001 fps", "320*240", kbps(512, 768, 1000),
    "14.985 fps", "mpeg4",
    "aac", rates="24000 Hz", extra="player")
add("Video", "M4V", "iPod Video", ".ipod", (320, 240), "mpeg4", 768, -1, "aac", 128, 44100, 2,
    "iPod with video: MPEG-4 and AAC at 320x240", "320*240", kbps(512, 768), FPS_SMART, "mpeg4", "aac",
    extra="player")

# ---------------------------------------------------------------------------------------------
# Audio: no picture (0 x 0) and no video lists.

def audio(icon, name, ext, aenc, akbps, rate, ch, note, aenclist, abitrates=AUDIO_KBPS, rates=SR_ANY,
          chlist=CH_ANY):
    add("Audio", icon, name, ext, (0, 0), "", 0, 0, aenc, akbps, rate, ch, note, "", "", "", "", aenclist,
        abitrates=abitrates, rates=rates, chlist=chlist, extra="audio")


audio("MP3", "MP3 Audio", ".mp3", "mp3", 128, 44100, 2, "MPEG audio layer 3", "mp3", rates=SR_MP3,
      chlist=CH_STEREO)
audio("MP3", "MP3 Audio (192 kbps)", ".mp3", "mp3", 192, 44100, 2, "MPEG audio layer 3, high quality", "mp3",
      rates=SR_MP3, chlist=CH_STEREO)
audio("AAC", "AAC Audio", ".aac", "aac", 128, 44100, 2, "Advanced Audio Coding in ADTS", "aac",
      rates=SR_AAC, chlist=CH_SURROUND)
audio("M4A", "M4A Audio", ".m4a", "aac", 128, 44100, 2, "AAC in an MPEG-4 file, for music players", "aac",
      rates=SR_AAC, chlist=CH_STEREO)
audio("AC3", "AC3 Audio", ".ac3", "ac3", 192, 48000, 2, "Dolby Digital", "ac3", rates=SR_AC3,
      chlist=CH_SURROUND)
audio("WMA", "WMA Audio", ".wma", "wmav2", 128, 44100, 2, "Windows Media Audio", "wmav2", rates=SR_AAC,
      chlist=CH_STEREO)
# Uncompressed and lossless formats have no bit rate to choose: theirs is "Smart Fit" (-1).
audio("WAV", "WAV Audio", ".wav", "pcm_s16le", -1, 44100, 2, "Uncompressed 16-bit PCM", "pcm_s16le",
      abitrates="Smart Fit")
audio("AIFF", "AIFF Audio", ".aiff", "pcm_s16be", -1, 44100, 2, "Uncompressed 16-bit PCM for Mac",
      "pcm_s16be", abitrates="Smart Fit")
audio("AU", "AU Audio", ".au", "pcm_s16be", -1, 44100, 2, "Sun audio, 16-bit PCM", "pcm_s16be",
      abitrates="Smart Fit")
audio("FLAC", "FLAC Audio", ".flac", "flac", -1, 44100, 2, "Lossless compression", "flac",
      abitrates="Smart Fit")
audio("OGG", "OGG Vorbis Audio", ".ogg", "libvorbis", 128, 44100, 2, "Vorbis in Ogg", "libvorbis")
audio("MKA", "MKA Audio", ".mka", "libvorbis", 128, 44100, 2, "Matroska audio", "libvorbis,ac3,aac,mp3,flac",
      chlist=CH_SURROUND, rates=SR_AC3)

# ---------------------------------------------------------------------------------------------
# HD.

HD720 = sizes((1280, 720), (1920, 1080), (854, 480))
HD1080 = sizes((1920, 1080), (1440, 1080), (1280, 720))
VBR_HD720 = kbps(2500, 4000, 6000, 8000) + ",Smart Fit"
VBR_HD1080 = kbps(6000, 8000, 10000, 12000, 15000) + ",Smart Fit"

for p, size, res, vbr, k264, kother, kmpeg2 in [
        ("720p", (1280, 720), HD720, VBR_HD720, 4000, 6000, 8000),
        ("1080p", (1920, 1080), HD1080, VBR_HD1080, 8000, 10000, 15000)]:
    add("HD", "HDMP4", "HD MP4 Video (%s)" % p, ".mp4", size, "H264", k264, -1, "aac", 160, 48000, 2,
        "H.264 and AAC", res, vbr, FPS_SMART, "H264,mpeg4", "aac", rates=SR_AAC, extra="hd")
    add("HD", "HDMKV", "HD MKV Video (%s)" % p, ".mkv", size, "H264", k264, -1, "ac3", 192, 48000, 2,
        "Matroska with H.264 and AC-3", res, vbr, FPS_SMART, "H264", "ac3,aac,mp3,libvorbis,flac",
        rates=SR_AC3, chlist=CH_SURROUND, extra="hd")
    add("HD", "HDMOV", "HD MOV Video (%s)" % p, ".mov", size, "H264", k264, -1, "aac", 160, 48000, 2,
        "QuickTime with H.264 and AAC", res, vbr, FPS_SMART, "H264,mpeg4", "aac,ac3,pcm_s16le", rates=SR_AAC,
        extra="hd")
    add("HD", "HDAVI", "HD AVI Video (%s)" % p, ".avi", size, "xvid", kother, -1, "ac3", 192, 48000, 2,
        "XviD with AC-3", res, vbr, FPS_SMART, "xvid,divx,mpeg4,H264", "ac3,mp3", rates=SR_AC3,
        chlist=CH_SURROUND, extra="hd")
    add("HD", "HDWMV", "HD WMV Video (%s)" % p, ".wmv", size, "wmv2", kother, -1, "wmav2", 192, 48000, 2,
        "Windows Media 8 with WMA", res, vbr, FPS_SMART, "wmv2", "wmav2", rates=SR_AAC, extra="hd")
    add("HD", "HDMPG", "HD MPEG-2 Video (%s)" % p, ".mpg", size, "mpeg2video", kmpeg2, 25, "ac3", 192, 48000, 2,
        "MPEG-2 program stream with AC-3", res, kbps(kmpeg2 // 2, kmpeg2, kmpeg2 * 3 // 2), FPS_MPEG,
        "mpeg2video", "ac3,mp2", rates=SR_AC3, chlist=CH_SURROUND, extra="hd")
    add("HD", "HDTS", "HD TS Video (%s)" % p, ".ts", size, "H264", k264, -1, "aac", 160, 48000, 2,
        "MPEG transport stream with H.264 and AAC, for televisions and media players", res, vbr, FPS_SMART,
        "H264,mpeg2video", "aac,ac3,mp2", rates=SR_AAC, extra="hd")

# ---------------------------------------------------------------------------------------------
# Web.

add("Web", "YOUTUBE", "YouTube (360p)", ".mp4", (640, 360), "H264", 1000, -1, "aac", 128, 44100, 2,
    "H.264 and AAC in MP4, as the site recommends", SD16_SIZES, VBR_SD, FPS_SMART, "H264", "aac", extra="web")
add("Web", "YOUTUBE", "YouTube (480p)", ".mp4", (854, 480), "H264", 2500, -1, "aac", 128, 44100, 2,
    "H.264 and AAC in MP4", FWVGA, kbps(1000, 1500, 2000, 2500, 3000) + ",Smart Fit", FPS_SMART, "H264", "aac",
    extra="web")
add("Web", "YOUTUBE", "YouTube HD (720p)", ".mp4", (1280, 720), "H264", 5000, -1, "aac", 192, 48000, 2,
    "H.264 and AAC in MP4", HD720, kbps(2500, 4000, 5000, 6000), FPS_SMART, "H264", "aac", extra="web")
add("Web", "YOUTUBE", "YouTube Full HD (1080p)", ".mp4", (1920, 1080), "H264", 8000, -1, "aac", 192, 48000, 2,
    "H.264 and AAC in MP4", HD1080, kbps(6000, 8000, 10000), FPS_SMART, "H264", "aac", extra="web")
add("Web", "YOUTUBE", "WebM Video (360p)", ".webm", (640, 360), "libvpx", 1000, -1, "libvorbis", 128, 44100, 2,
    "VP8 and Vorbis for HTML5 video", SD16_SIZES, VBR_SD, FPS_SMART, "libvpx", "libvorbis", extra="web")
add("Web", "YOUTUBE", "WebM Video (720p)", ".webm", (1280, 720), "libvpx", 2500, -1, "libvorbis", 160, 44100, 2,
    "VP8 and Vorbis for HTML5 video", HD720, VBR_HD720, FPS_SMART, "libvpx", "libvorbis", extra="web")
add("Web", "FACEBOOK", "Facebook Video", ".mp4", (640, 360), "H264", 1000, -1, "aac", 128, 44100, 2,
    "H.264 and AAC in MP4 for upload", SD16_SIZES, VBR_SD, FPS_SMART, "H264", "aac", extra="web")
add("Web", "FACEBOOK", "Facebook HD Video (720p)", ".mp4", (1280, 720), "H264", 4000, -1, "aac", 128, 44100, 2,
    "H.264 and AAC in MP4 for upload in HD", HD720, VBR_HD720, FPS_SMART, "H264", "aac", extra="web")
add("Web", "MYSPACE", "MySpace Video", ".flv", (480, 360), "flv", 800, 25, "mp3", 96, 22050, 2,
    "Flash video for upload", sizes((480, 360), (320, 240)), kbps(400, 600, 800, 1000), FPS_25, "flv,H264",
    "mp3,aac", rates=SR_FLASH, extra="web")
add("Web", "YAHOO", "Yahoo! Video", ".flv", (320, 240), "flv", 512, 25, "mp3", 96, 22050, 2,
    "Flash video for upload", sizes((320, 240), (480, 360)), kbps(300, 400, 512, 768), FPS_25, "flv,H264",
    "mp3,aac", rates=SR_FLASH, extra="web")
add("Web", "YAHOO", "Yahoo! Video (MP4)", ".mp4", (640, 360), "H264", 1000, -1, "aac", 128, 44100, 2,
    "H.264 and AAC in MP4 for upload", SD16_SIZES, VBR_SD, FPS_SMART, "H264", "aac", extra="web")
add("Web", "FLV", "FLV Video (Sorenson)", ".flv", (320, 240), "flv", 512, 25, "mp3", 96, 44100, 2,
    "Flash video with Sorenson Spark and MP3", sizes((320, 240), (480, 360), (640, 480)), VBR_QVGA, FPS_25,
    "flv,H264", "mp3,aac", rates=SR_FLASH, extra="web")
add("Web", "FLV", "FLV Video (H.264)", ".flv", (854, 480), "H264", 1500, -1, "aac", 128, 44100, 2,
    "Flash video with H.264 and AAC", FWVGA, VBR_WVGA, FPS_SMART, "H264,flv", "aac,mp3", rates=SR_FLASH,
    extra="web")
add("Web", "SWF", "SWF Flash Movie", ".swf", (320, 240), "flv", 512, 25, "mp3", 64, 22050, 2,
    "Shockwave Flash with Sorenson Spark and MP3", sizes((320, 240), (480, 360)), VBR_QVGA, FPS_25, "flv",
    "mp3", abitrates=kbps(64, 96, 128), rates=SR_FLASH, extra="web")

# ---------------------------------------------------------------------------------------------
# Today: phones and apps of now. A landscape frame turns with a portrait source; a portrait
# frame fits a landscape source over its own blurred picture (or with bars, from the aspect list).

FPS_UP_TO_60 = "Up to 60 fps,60 fps,50 fps,30 fps,25 fps,24 fps"
FPS_UP_TO_30 = "Up to 30 fps,30 fps,25 fps,24 fps"
SR_TODAY = "48000 Hz,44100 Hz"
AUDIO_TODAY = kbps(96, 128, 160, 192, 256)
OPUS_KBPS = kbps(64, 96, 128, 160, 192)
PHONE_1080 = sizes((1920, 1080), (1280, 720), (854, 480))
PHONE_2160 = sizes((3840, 2160), (2560, 1440), (1920, 1080))
VERTICAL = sizes((1080, 1920), (720, 1280))


def today(icon, name, ext, size, venc, vk, aenc, ak, note, res, vbr, venclist, aenclist, fps=-60,
          fpsl=FPS_UP_TO_60, abitrates=AUDIO_TODAY):
    add("Today", icon, name, ext, size, venc, vk, fps, aenc, ak, 48000, 2, note, res, vbr, fpsl, venclist,
        aenclist, abitrates=abitrates, rates=SR_TODAY, chlist=CH_STEREO, extra="today")


today("PHONE", "Phone, H.264 1080p", ".mp4", (1920, 1080), "H264", 8000, "aac", 160,
      "H.264 High and AAC in MP4: plays on every phone; 30 or 60 fps as the clip has it", PHONE_1080,
      kbps(4000, 6000, 8000, 12000, 16000), "H264", "aac")
today("PHONEHEVC", "Phone, HEVC 1080p", ".mp4", (1920, 1080), "hevc", 5000, "aac", 160,
      "HEVC tagged hvc1 with AAC in MP4: half the size of H.264; HDR clips keep their HDR",
      PHONE_1080, kbps(3000, 4000, 5000, 8000, 10000), "hevc,H264", "aac")
today("PHONEHEVC", "Phone, HEVC 2160p", ".mp4", (3840, 2160), "hevc", 16000, "aac", 192,
      "HEVC at 4K for phones and televisions; HDR clips keep their HDR", PHONE_2160,
      kbps(10000, 16000, 24000, 32000), "hevc", "aac")
today("VERTICAL", "Vertical video 1080x1920", ".mp4", (1080, 1920), "H264", 6000, "aac", 128,
      "Stories and short videos: a wide clip fills the frame over its own blurred picture", VERTICAL,
      kbps(3000, 4000, 6000, 8000), "H264", "aac")
today("AV1", "AV1 1080p (MP4)", ".mp4", (1920, 1080), "av1", 3000, "opus", 128,
      "AV1 and Opus in MP4: the smallest files for new phones and browsers", PHONE_1080,
      kbps(1500, 2000, 3000, 4000, 6000), "av1", "opus", abitrates=OPUS_KBPS)
today("AV1", "AV1 1080p (WebM)", ".webm", (1920, 1080), "av1", 3000, "opus", 128,
      "AV1 and Opus in WebM for the web", PHONE_1080, kbps(1500, 2000, 3000, 4000, 6000), "av1",
      "opus", abitrates=OPUS_KBPS)
today("VP9", "VP9 1080p (WebM)", ".webm", (1920, 1080), "vp9", 4000, "opus", 128,
      "VP9 and Opus in WebM for the web and for phones", PHONE_1080, kbps(2000, 3000, 4000, 6000), "vp9",
      "opus", abitrates=OPUS_KBPS)
add("Today", "VOICE", "Voice note (Opus)", ".opus", (0, 0), "", 0, 0, "opus", 32, 48000, 1,
    "Speech in Opus at 32 kbps mono, as chat apps send voice messages", "", "", "", "", "opus",
    abitrates=kbps(16, 24, 32, 48, 64), rates="48000 Hz", chlist="1 Channel Mono,2 Channels Stereo",
    extra="today")


# ---------------------------------------------------------------------------------------------

def element(name, value):
    text = str(value)
    if "<" in text or ">" in text or "&" in text:
        raise SystemExit("%s: %r holds a character the catalogue cannot carry" % (name, text))
    return "<%s>%s</%s>" % (name, text, name)


def number(v):
    v = int(round(v))
    if not -2**31 <= v < 2**31:
        raise SystemExit("%d does not fit 32 bits" % v)
    return v


def write(rows, out):
    lines = ['<Product name="Clipmoth profile catalogue" version="1">']
    for i, r in enumerate(rows):
        for v in (r.ext, r.extra, r.icon):
            if '"' in v:
                raise SystemExit("a header value holds a double quote: %r" % v)
        cat = PAGES[r.page]
        lines.append('<Profile ID="%d" Ext="%s" Extra="%s" Icon="%s" Category="%d">'
                     % (cat * 100 + i, r.ext, r.extra, r.icon, cat))
        lines.append("  " + element("Name", r.name))
        lines.append("  <Choices>")
        for tag, v in [("Note", r.note), ("Resolutions", r.resolutions), ("FrameRates", r.fpslist),
                       ("VideoBitRates", r.vbitrates), ("AudioBitRates", r.abitrates),
                       ("SampleRates", r.rates), ("ChannelList", r.chlist)]:
            lines.append("    " + element(tag, v))
        lines.append("    " + (element("AudioEnclist", r.aenclist) if r.aenclist else "<AudioEnclist/>"))
        lines.append("    " + (element("VideoEnclist", r.venclist) if r.venclist else "<VideoEnclist/>"))
        lines.append("  </Choices>")
        lines.append("  " + element("Width", number(r.width)))
        lines.append("  <Defaults>")
        # -1 is automatic; a lower value keeps the source's rate up to its size (-60 up to 60 fps)
        fps = r.fps * 1000 if r.fps <= -2 else (-1 if r.fps < 0 else r.fps * 1000)
        vbr = r.vkbps * 1000 if r.vkbps > 0 else r.vkbps  # -1 stays: automatic
        abr = r.akbps * 1000 if r.akbps > 0 else r.akbps
        for tag, v in [("Height", r.height), ("VideoBitRate", vbr), ("FrameRate", fps), ("SampleRate", r.rate),
                       ("AudioBitRate", abr), ("ChannelCount", r.ch), ("Value1", 0), ("Value2", 0), ("Value3", 0)]:
            lines.append("    " + element(tag, number(v)))
        lines.append("    " + (element("AudioEncoder", r.aenc) if r.aenc else "<AudioEncoder/>"))
        lines.append("    " + (element("VideoEncoder", r.venc) if r.venc else "<VideoEncoder/>"))
        lines.append("    " + element("Norm", r.norm))
        lines.append("    " + element("Formate", 0))
        lines.append("  </Defaults>")
        lines.append("</Profile>")
    lines.append("</Product>")
    with open(out, "w", encoding="ascii", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "format.dat")
    write(ROWS, target)
    print("%s: %d profiles" % (os.path.normpath(target), len(ROWS)))
