#pragma once

// The media feature's entry point for the home shell: the pictures tab (HomeImageFlow) and the
// videos tab (VideoHomePage), each built over the home page's file-service client.
#include "media/view/home_image_flow.h"
#include "media/view/video_home_page.h"
