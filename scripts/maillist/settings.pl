use strict;
use warnings;

## Folder for the subscribers, the confirmations still open, the sends in
## progress, the admin password, the secret key and the counts of the rate
## limits. '' = chosen by the script: a folder outside the web root where it
## can make one (see the read-me and the check page, maillist.cgi?check=1).
## A full path here overrides that; making the script again puts '' back.
my $DataDir = '';

## Hours a confirmation link stays valid.
my $ConfirmHours = 48;

## How many confirmation mails one address may be sent in
## $AddressWindowSeconds, and how many sign-ups one visitor (one network
## address) may make in $RateWindowSeconds; wrong admin passwords per
## visitor, and wrong admin passwords from everywhere together after which
## only visitors who typed none may still try, in the same window (a
## log-in that works counts for nothing). 0 switches a limit off. Locked
## out? Delete login-failures.txt in the data folder.
my $MaxRequestsPerAddress = 3;
my $AddressWindowSeconds  = 86_400;
my $MaxRequestsPerClient  = 5;
my $MaxLoginsPerClient    = 5;
my $MaxFailedLogins       = 30;
my $RateWindowSeconds     = 3600;
my $RateLimitMessage
    = 'This address, or your network, has asked to join several times in a short time. '
    . 'Please look for the confirmation mail already sent, or try again tomorrow.';
my $LoginLimitMessage = 'Too many login attempts. Please wait an hour and try again.';

## Subscribers writing to the list (when the program's "allow send list"
## option is on): messages one subscriber may send, and messages from all
## subscribers together, in $SubscriberSendWindowSeconds.
my $MaxSendsPerSubscriber       = 1;
my $MaxSubscriberSends          = 5;
my $SubscriberSendWindowSeconds = 86_400;
my $SendLimitMessage
    = 'You have written to the list recently. Please wait a day before you write again.';

## Longest subject and message accepted, in characters.
my $MaxSubjectLength = 150;
my $MaxMessageLength = 20_000;

## Mails sent per minute during a send to the list; 0 = as fast as the
## mail program takes them. Many shared hosts allow a few hundred an hour.
my $MessagesPerMinute = 0;

## Subscribers on one page of the admin list, and minutes an admin login lasts.
my $SubscribersPerPage  = 50;
my $AdminSessionMinutes = 30;
