/* Compiled as C99 against the public headers and linked against libmorvek: every exported name
 * must be declared there and resolve in the library. */
#include <devapi.h>
#include <morvek.h>

#include <stdio.h>

/* Names the library's functions and data objects from plain C, so that a name the two public
   headers do not declare stops this file from compiling. main lists the addresses in two tables,
   one for functions and one for data, then prints how many entries each has. Nothing listed is
   ever called or changed, so running the program needs no board and no initialisation. */
typedef void (*any_function)(void);

/* Takes no arguments and reads no input, so its one line of output depends on nothing but the
   tables and the value of BOARD_NONE. */
int main(void)
{
    /* The names are only mentioned, not called, so C's old rule of implicitly declaring a called
       function cannot hide a missing declaration. The cast to one common type lets functions of
       every signature share the table, but it also drops the signature: a changed parameter list
       still compiles here. An entry must be converted back to its own type before any call, since
       calling through any_function with another signature is undefined. Nothing detects an
       omission, so a newly exported function has to be added by hand. */
    const any_function functions[] = {
        (any_function)arm_board_check, (any_function)x86_board_check, (any_function)morvekInit,
        (any_function)morvekExit, (any_function)morvekComInit, (any_function)morvekComSend,
        (any_function)morvekComReceive, (any_function)morvekGpioOutSet,
        (any_function)morvekGpioOutGet, (any_function)morvekGpioInGet,
        (any_function)morvekGpioLedSet, (any_function)morvekBuzzer, (any_function)morvekAdcGet,
        (any_function)morvekWdt, (any_function)morvekCanInit, (any_function)morvekCanSend,
        (any_function)morvekCanReceive, (any_function)morvekInitSPI, (any_function)morvekSendSPI,
        (any_function)morvekReceiveSPI, (any_function)morvekCloseSPI, (any_function)morvekGetState,
        (any_function)morvekSetLedBrightness, (any_function)morvekReadLightInfo,
        (any_function)morvekSoftwareTrigger, (any_function)morvekLedOffTmr,
        (any_function)morvekLedTriggerTmr, (any_function)morvekTriggerDelay,
        (any_function)morvekTriggerTmr, (any_function)morvekSaveParam,
        (any_function)morvekReadParam, (any_function)morvekGetMcuVersion,
        (any_function)morvekTriggerControl, (any_function)SetOpt, (any_function)OpenUart,
        (any_function)UartSend, (any_function)UartRead, (any_function)corvela_UartRead,
        (any_function)UartClose, (any_function)CanInit, (any_function)checkAndShutdownCan,
        (any_function)set_can_bitrate, (any_function)can_send, (any_function)can_receive,
        (any_function)pelk_init, (any_function)pelk_exit, (any_function)pelk_gpio_out,
        (any_function)pelk_do_get, (any_function)pelk_gpio_in, (any_function)pelk_led,
        (any_function)pelk_buzzer_set, (any_function)pelk_wdt, (any_function)pelk_OpenUart,
        (any_function)pelk_SetOpt, (any_function)pelk_send_data, (any_function)pelk_receive_data,
        (any_function)CRC_8_T, (any_function)mirt_init, (any_function)mirt_exit,
        (any_function)mirt_gpio_out, (any_function)mirt_do_get, (any_function)mirt_gpio_in,
        (any_function)mirt_adc_get, (any_function)mirt_read, (any_function)mirt_adc_read,
        (any_function)check_sum, (any_function)mirt_led, (any_function)mirt_buzzer_set,
        (any_function)mirt_wdt, (any_function)pelk_lan2_OpenUart, (any_function)pelk_lan2_SetOpt,
        (any_function)pelk_lan2_send_data, (any_function)pelk_lan2_receive_data,
        (any_function)set_seconds_delay, (any_function)set_milli_seconds_delay,
        (any_function)set_micro_seconds_delay, (any_function)corvelo_init,
        (any_function)corvelo_exit, (any_function)corvelo_OpenUart,
        (any_function)corvelo_command_send, (any_function)check,
        (any_function)corvelo_receive_data, (any_function)corvelo_get_version,
        (any_function)corvelo_control_tri, (any_function)corvelo_get_state,
        (any_function)corvelo_trigger_led_tmr, (any_function)corvelo_led_tmr,
        (any_function)corvelo_set_brightness, (any_function)corvelo_software_trigger,
        (any_function)corvelo_read_light_info, (any_function)corvelo_read_param,
        (any_function)corvelo_save_param, (any_function)corvelo_led, (any_function)corvelo_set_do,
        (any_function)corvelo_trigger_delay, (any_function)corvelo_trigger_tmr,
        (any_function)dovan_init, (any_function)dovan_exit, (any_function)dovan_gpio_out,
        (any_function)dovan_do_get, (any_function)dovan_gpio_in, (any_function)dovan_led,
        (any_function)dovan_buzzer_set, (any_function)dovan_wdt, (any_function)dovan_OpenUart,
        (any_function)dovan_SetOpt, (any_function)dovan_send_data,
        (any_function)dovan_receive_data, (any_function)sarn_init, (any_function)sarn_exit,
        (any_function)sarn_init_SPI, (any_function)sarn_send_SPI, (any_function)sarn_receive_SPI,
        (any_function)sarn_close_SPI, (any_function)GPIO_OUT1, (any_function)GPIO_OUT0,
        (any_function)GPIO_IN, (any_function)Get_Value, (any_function)tollen_init,
        (any_function)tollen_exit, (any_function)tollen_GPIO_output,
        (any_function)tollen_GPIO_output_get, (any_function)tollen_GPIO_input,
        (any_function)tollen_buzzer_set, (any_function)tollen_wdt, (any_function)tollen_OpenUart,
        (any_function)tollen_SetOpt, (any_function)tollen_send_data,
        (any_function)tollen_receive_data, (any_function)Check, (any_function)corvela_uart_open,
        (any_function)corvela_cmd_send, (any_function)corvela_gpio_in,
        (any_function)corvela_get_state, (any_function)corvela_light_info_get,
        (any_function)corvela_uart_close, (any_function)brask_init, (any_function)brask_exit,
        (any_function)brask_gpio_out, (any_function)brask_do_get, (any_function)brask_gpio_in,
        (any_function)brask_buzzer_set, (any_function)brask_wdt, (any_function)brask_OpenUart,
        (any_function)brask_SetOpt, (any_function)brask_send_data,
        (any_function)brask_receive_data, (any_function)kavri_init, (any_function)kavri_open_dido,
        (any_function)kavri_set_do, (any_function)kavri_get_di, (any_function)kavri_close_dido,
        (any_function)QZ_GetRun, (any_function)QZ_SetRun, (any_function)kavri_sys_led_on,
        (any_function)kavri_sys_led_off, (any_function)kavri_buff_led_on,
        (any_function)kavri_buff_led_off, (any_function)kavri_warn_led_on,
        (any_function)kavri_warn_led_off, (any_function)kavri_time_led_on,
        (any_function)kavri_time_led_off, (any_function)kavri_watchdog_init,
        (any_function)kavri_watchdog_keep_alive,
    };
    /* Data has its own table because C converts any object pointer to const void * without a cast,
       but promises no such thing for function pointers. Without casts, something declared as a
       function would not belong here and draws a diagnostic. The four gpio names stand without an
       ampersand, as an array gives the address of its first element by itself. The same rule of
       adding new names by hand holds here. */
    const void *const data[] = {
        &board_flag, &speed, &receive_can, &time_sec, &time_usec, &fd0, &fd, gpios, do_gpios_1,
        di_gpios, gpio_led, &spi_fd, &MyUartFd, &CORVELA_COM,
    };
    /* The tag needs the enum keyword in C, unlike C++, so this line shows that the type and its
       constant can be used from a C source. */
    enum morvek_board board = BOARD_NONE;
    /* Dividing the size of a table by the size of one element gives its length: with pointers of 8
       bytes, the 14 data entries take 112 bytes, and 112 / 8 is 14. The casts are needed because
       sizeof yields a size_t, while %u expects an unsigned int and %d an int. The counts follow
       the tables when entries are added. */
    printf("%u functions, %u data, board kind %d\n", (unsigned)(sizeof functions / sizeof *functions),
           (unsigned)(sizeof data / sizeof *data), (int)board);
    /* There is no failing path at run time: no entry is tested, so the status is zero whatever the
       tables hold. */
    return 0;
}
